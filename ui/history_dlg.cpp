/*
 * Lists the past runs in a tree and shows the text of the current one below it. The runs are read
 * once, in OnInitDialog, and the row number in the tree is also the index into m_runs, which is
 * how a selection finds its run. Filtering therefore hides rows and never removes them. Layout
 * works from the rectangles recorded in the constructor, and the window's size goes to the user's
 * preferences on hide and comes back in the next constructor.
 */
#include "ui/history_dlg.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QSettings>
#include <QTreeWidget>
#include <array>

#include "store/journal_file.h"
#include "ui/about_dlg.h"
#include "ui/styled_button.h"

namespace {

// The tab-separated headings of the list stand in the same order as HistoryColumn, kColumnWidths
// and the cells filled in OnInitDialog; a new or moved column has to change in all four.
constexpr std::array<ControlTemplate, 6> kControls{{
    {kNoControlId, ControlKind::Static, "Eksporty, od najnowszego:", 7, 6, 200, 8, 0},
    {kIdcProblemsOnly, ControlKind::AutoCheckBox, "tylko problemy", 300, 5, 93, 10, kTabStop},
    {kIdcRuns, ControlKind::ListView, "Data\tUruchomiony\tWynik\tWysłane\tNiewysłane\tUsunięte", 7,
     16, 386, 110, kTabStop | kBorder},
    {kIdcDetailsLabel, ControlKind::Static, "Wybrany eksport: pliki i raport", 7, 132, 300, 8, 0},
    {kIdcRunDetails, ControlKind::TextView, "", 7, 142, 386, 94, kTabStop | kBorder},
    {kIdCancel, ControlKind::DefPushButton, "Zamknij", 343, 242, 50, 14, kTabStop | kGroup},
}};

constexpr DialogTemplate kTemplate{106, "Historia eksportów", 400, 262, 8, kControls};

// Column widths in dialog units; the outcome takes what is left.
constexpr std::array<int, 6> kColumnWidths{{74, 44, 160, 32, 40, 32}};

// Where the dialog's size is kept between openings.
constexpr const char* kSizeKey = "historia/rozmiar";

// QSettings cannot be copied; the returned object is built directly in the caller. Each use is a
// short-lived object, and its destructor writes out what was set.
QSettings WindowPreferences() {
    return QSettings(QStringLiteral("OVR"), QStringLiteral("OVR Eksport"));
}

QString FaceText(const PastRun& run) {
    return run.FromWindow() ? QStringLiteral("z okna") : QStringLiteral("bez okna");
}

// A negative count stands for no number and leaves the cell blank, while 0 is shown as "0".
QString Count(int n) { return n < 0 ? QString() : QString::number(n); }

// The entry's lines without the journal's indentation.
QString DetailsText(const PastRun& run) {
    QString text = QString::fromStdString("Eksport " + run.when + " (") + FaceText(run) +
                   QString::fromStdString("): " + run.outcome + "\n\n");
    if (!run.fromValues) text += QStringLiteral("(wpis zapisany przez starszą wersję programu)\n");
    const QStringList lines = QString::fromStdString(run.details).split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Takes off one level of three spaces, so deeper indentation keeps its shape: a line
        // starting with five spaces keeps two.
        if (line.startsWith(QLatin1String("   "))) line.remove(0, 3);
        text += line + QLatin1Char('\n');
    }
    return text;
}

}  // namespace

const DialogTemplate& HistoryDlgTemplate() { return kTemplate; }

CHistoryDlg::CHistoryDlg(QWidget* parent) : CTemplateDialog(kTemplate, parent) {
    setWindowIcon(AppIcon());
    // The template's size is the least: a longer history wants a larger window.
    setMinimumSize(size());
    // Lifts the upper limit on the size, so that with the minimum above the window can grow but
    // not shrink below its template.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setSizeGripEnabled(true);
    // Recorded before the remembered size is applied, because resizeEvent adds the growth over the
    // minimum size to these rectangles. A control missing from this list would stay where the
    // template put it.
    for (int id : {int{kIdcProblemsOnly}, int{kIdcRuns}, int{kIdcDetailsLabel}, int{kIdcRunDetails},
                   int{kIdCancel}})
        m_laidOut[id] = Control(id)->geometry();
    // With nothing stored the size is invalid and the template's size stays. Otherwise each
    // dimension is raised to the minimum: 500x700 remembered against a minimum of 600x400 opens as
    // 600x700.
    const QSize remembered = WindowPreferences().value(QLatin1String(kSizeKey)).toSize();
    if (remembered.isValid()) resize(remembered.expandedTo(minimumSize()));
    // Connected before OnInitDialog fills the list, so selecting the first row there already shows
    // its details. No current item becomes index -1, which ShowRun answers by clearing the text.
    connect(Runs(), &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        ShowRun(item ? Runs()->indexOfTopLevelItem(item) : -1);
    });
    connect(ControlAs<QCheckBox>(kIdcProblemsOnly), &QCheckBox::toggled, this,
            [this](bool only) { ShowProblemsOnly(only); });
}

QTreeWidget* CHistoryDlg::Runs() const { return ControlAs<QTreeWidget>(kIdcRuns); }

QPlainTextEdit* CHistoryDlg::Details() const { return ControlAs<QPlainTextEdit>(kIdcRunDetails); }

bool CHistoryDlg::OnInitDialog() {
    ControlAs<CStyledButton>(kIdCancel)->ApplyButtonScheme();
    QTreeWidget* list = Runs();
    for (std::size_t i = 0; i < kColumnWidths.size(); ++i)
        list->setColumnWidth(static_cast<int>(i),
                             DialogUnitsToPixels(BaseUnits(), 0, 0, kColumnWidths[i], 0).width());
    // The last column would otherwise stretch by default and share the spare width with the
    // outcome.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(kColOutcome, QHeaderView::Stretch);

    m_runs = PastRuns();
    for (const PastRun& run : m_runs) {
        auto* item = new QTreeWidgetItem(
            {QString::fromStdString(run.when), FaceText(run), QString::fromStdString(run.outcome),
             Count(run.photosSent), Count(run.photosNotSent), Count(run.deleted)});
        item->setToolTip(kColOutcome, QString::fromStdString(run.outcome));
        for (int column : {kColSent, kColNotSent, kColDeleted})
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        // A run that failed, was cut off, held something back or could not start reads as
        // needing a look; the user's own "Nie" does not.
        if (run.NeedsAttention()) item->setForeground(kColOutcome, QColor(192, 0, 0));
        list->addTopLevelItem(item);
    }
    // The change of current item makes ShowRun fill the details. A journal problem is asked for
    // just when no run was read, to tell an unreadable history from an empty one.
    if (!m_runs.empty()) {
        list->setCurrentItem(list->topLevelItem(0));
    } else if (const std::optional<std::string> problem = JournalProblem()) {
        Details()->setPlainText(QString::fromStdString("Nie można odczytać historii: " + *problem));
    } else {
        Details()->setPlainText(QStringLiteral("Nie było jeszcze żadnego eksportu."));
    }
    return true;  // the list first, for the arrow keys
}

void CHistoryDlg::resizeEvent(QResizeEvent* event) {
    CTemplateDialog::resizeEvent(event);
    // The list and the details share the height gained; the check box and the button keep
    // to their corners.
    const int dx = std::max(0, width() - minimumWidth());
    const int dy = std::max(0, height() - minimumHeight());
    // With 101 pixels gained, the list grows by 50, the label and the top of the details move down
    // by 50, and the bottom of the details moves by 101, which leaves 51 for the details.
    const int listGain = dy / 2;
    // Places are computed from the recorded rectangles, not from the current ones, so repeated
    // resizing does not add up shifts or rounding.
    for (const auto& [id, base] : m_laidOut) {
        QRect place = base;
        switch (id) {
            case kIdcProblemsOnly:
                place.translate(dx, 0);
                break;
            case kIdcRuns:
                place.adjust(0, 0, dx, listGain);
                break;
            case kIdcDetailsLabel:
                place.translate(0, listGain);
                break;
            case kIdcRunDetails:
                place.adjust(0, listGain, dx, dy);
                break;
            default:
                place.translate(dx, dy);
                break;
        }
        Control(id)->setGeometry(place);
    }
}

void CHistoryDlg::hideEvent(QHideEvent* event) {
    // Saving here instead of in a button's handler covers closing by the button, Escape or the
    // close box alike.
    WindowPreferences().setValue(QLatin1String(kSizeKey), size());
    CTemplateDialog::hideEvent(event);
}

// Hides the runs that need no look. If that hides the current row, the first visible one becomes
// current: with three runs of which just the second needs attention and the first selected, the
// selection moves to row 1 and its details follow through the signal. Switching the filter off
// leaves the selection alone.
void CHistoryDlg::ShowProblemsOnly(bool only) {
    QTreeWidget* list = Runs();
    for (int i = 0; i < list->topLevelItemCount() && i < static_cast<int>(m_runs.size()); ++i)
        list->topLevelItem(i)->setHidden(only && !m_runs[i].NeedsAttention());
    QTreeWidgetItem* current = list->currentItem();
    if (!current || current->isHidden()) {
        QTreeWidgetItem* first = nullptr;
        for (int i = 0; i < list->topLevelItemCount() && !first; ++i)
            if (!list->topLevelItem(i)->isHidden()) first = list->topLevelItem(i);
        list->setCurrentItem(first);
        // When there was no current item before, setting none sends no signal, so the text is
        // cleared here directly.
        if (!first) Details()->clear();
    }
}

void CHistoryDlg::ShowRun(int index) {
    if (index < 0 || index >= static_cast<int>(m_runs.size())) {
        Details()->clear();
        return;
    }
    Details()->setPlainText(DetailsText(m_runs[index]));
}
