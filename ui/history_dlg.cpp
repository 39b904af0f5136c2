#include "ui/history_dlg.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <array>

#include "store/journal_file.h"
#include "ui/about_dlg.h"
#include "ui/styled_button.h"

namespace {

constexpr std::array<ControlTemplate, 5> kControls{{
    {kNoControlId, ControlKind::Static, "Eksporty, od najnowszego:", 7, 6, 300, 8, 0},
    {kIdcRuns, ControlKind::ListView, "Data\tUruchomiony\tWynik\tWysłane\tNiewysłane\tUsunięte", 7,
     16, 386, 110, kTabStop | kBorder},
    {kNoControlId, ControlKind::Static, "Wybrany eksport: pliki i raport", 7, 132, 300, 8, 0},
    {kIdcRunDetails, ControlKind::TextView, "", 7, 142, 386, 94, kTabStop | kBorder},
    {kIdCancel, ControlKind::DefPushButton, "Zamknij", 343, 242, 50, 14, kTabStop | kGroup},
}};

constexpr DialogTemplate kTemplate{106, "Historia eksportów", 400, 262, 8, kControls};

// Column widths in dialog units; the outcome takes what is left.
constexpr std::array<int, 6> kColumnWidths{{74, 44, 160, 32, 40, 32}};

// "okno" ran from the window; anything else without it (cron, the nightly timer, a terminal).
QString FaceText(const std::string& face) {
    return face == "okno" ? QStringLiteral("z okna") : QStringLiteral("bez okna");
}

QString Count(int n) { return n < 0 ? QString() : QString::number(n); }

// The entry's lines without the journal's indentation.
QString DetailsText(const PastRun& run) {
    QString text =
        QString::fromStdString("Eksport " + run.when + " (" + FaceText(run.face).toStdString() +
                               "): " + run.outcome + "\n\n");
    const QStringList lines = QString::fromStdString(run.details).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.startsWith(QLatin1String("   "))) line.remove(0, 3);
        text += line + QLatin1Char('\n');
    }
    return text;
}

}  // namespace

const DialogTemplate& HistoryDlgTemplate() { return kTemplate; }

CHistoryDlg::CHistoryDlg(QWidget* parent) : CTemplateDialog(kTemplate, parent) {
    setWindowIcon(AppIcon());
    connect(Runs(), &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        ShowRun(item ? Runs()->indexOfTopLevelItem(item) : -1);
    });
}

QTreeWidget* CHistoryDlg::Runs() const { return ControlAs<QTreeWidget>(kIdcRuns); }

QPlainTextEdit* CHistoryDlg::Details() const { return ControlAs<QPlainTextEdit>(kIdcRunDetails); }

bool CHistoryDlg::OnInitDialog() {
    ControlAs<CStyledButton>(kIdCancel)->ApplyButtonScheme();
    QTreeWidget* list = Runs();
    for (std::size_t i = 0; i < kColumnWidths.size(); ++i)
        list->setColumnWidth(static_cast<int>(i),
                             DialogUnitsToPixels(BaseUnits(), 0, 0, kColumnWidths[i], 0).width());
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(kColOutcome, QHeaderView::Stretch);

    m_runs = PastRuns();
    for (const PastRun& run : m_runs) {
        auto* item =
            new QTreeWidgetItem({QString::fromStdString(run.when), FaceText(run.face),
                                 QString::fromStdString(run.outcome), Count(run.photosSent),
                                 Count(run.photosNotSent), Count(run.deleted)});
        item->setToolTip(kColOutcome, QString::fromStdString(run.outcome));
        for (int column : {kColSent, kColNotSent, kColDeleted})
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        // A run that failed or held something back reads as needing a look.
        if (run.NeedsAttention()) item->setForeground(kColOutcome, QColor(192, 0, 0));
        list->addTopLevelItem(item);
    }
    if (!m_runs.empty()) {
        list->setCurrentItem(list->topLevelItem(0));
    } else if (const std::optional<std::string> problem = JournalProblem()) {
        Details()->setPlainText(QString::fromStdString("Nie można odczytać historii: " + *problem));
    } else {
        Details()->setPlainText(QStringLiteral("Nie było jeszcze żadnego eksportu."));
    }
    return true;  // the list first, for the arrow keys
}

void CHistoryDlg::ShowRun(int index) {
    if (index < 0 || index >= static_cast<int>(m_runs.size())) {
        Details()->clear();
        return;
    }
    Details()->setPlainText(DetailsText(m_runs[index]));
}
