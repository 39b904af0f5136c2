#include "ui/export_dlg.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QShortcut>
#include <QTimer>
#include <array>

#include "export/closing_report.h"
#include "export/export_run.h"
#include "export/export_state.h"
#include "export/past_runs.h"
#include "export/run_journal.h"
#include "export/status_texts.h"
#include "nightly/nightly_schedule.h"
#include "platform/path.h"
#include "settings/settings_file.h"
#include "settings/text_field.h"
#include "store/data_file.h"
#include "store/data_lock.h"
#include "store/journal_file.h"
#include "ui/about_dlg.h"
#include "ui/export_progress.h"
#include "ui/folder_chooser.h"
#include "ui/history_dlg.h"
#include "ui/message_box.h"
#include "ui/nightly_dlg.h"
#include "ui/off_thread.h"
#include "ui/offers_chooser.h"
#include "ui/opt_dlg.h"
#include "ui/styled_button.h"
#include "ui/window_status.h"

namespace {

constexpr std::array<ControlTemplate, 9> kControls{{
    {kIdcTotalProgress, ControlKind::ProgressBar, "", 6, 84, 222, 12, kBorder},
    {kIdcExport, ControlKind::PushButton, "Eksportuj", 156, 26, 72, 14, kTabStop},
    {kIdcOptions, ControlKind::PushButton, "Opcje", 6, 26, 72, 14, kTabStop},
    {kIdcStatus, ControlKind::Static, "Informacja", 6, 48, 222, 11, kBorder | kGroup},
    {kIdcFileProgress, ControlKind::ProgressBar, "", 6, 68, 222, 12, kBorder},
    {kIdcNotice, ControlKind::Static,
     "Darmowy program przeznaczony dla kilentów portalu OVR\n\n\n"
     "Wydawca: portal OVR\nWszelkie prawa zastrzeżone.",
     6, 52, 222, 47, kAlignCenter | kGroup},
    {kNoControlId, ControlKind::Static,
     "Aby wysłać oferty kliknij w przycisk \"Eksportuj\" i wybierz plik z ofertami "
     "(txt,xml,zip). Zdjęcia zostaną wysyłane automatycznie.",
     5, 6, 222, 18, kAlignCenter | kGroup},
    {kNoControlId, ControlKind::EtchedLine, "", 6, 43, 222, 1, 0},
    // In the notice's empty lines: an unattended export's failure is seen the next morning.
    // A click opens the history of exports; the whole line shows on hover.
    {kIdcLastRun, ControlKind::Static, "", 6, 63, 222, 9, kAlignCenter | kNotify},
}};

constexpr DialogTemplate kTemplate{102, "OVR Eksport", 232, 101, 8, kControls};

constexpr int kTimerMs = 50;
// How often the idle window looks at the journal and at the lock: a run of another copy, or
// its end, shows within this.
constexpr int kFollowMs = 1000;

constexpr const char* kBusyLine = "Eksport wykonuje właśnie inna kopia programu…";

}  // namespace

std::string OffersFolderOf(const std::vector<std::string>& picked) {
    if (picked.empty()) return {};
    // The dialog names the file itself when one was picked, else the folder holding them.
    std::string path = picked.front();
    if (picked.size() > 1) {
        std::size_t sep = path.size();
        while (sep > 0 && !IsPathSeparator(path[sep - 1])) --sep;
        path = sep == 0 ? std::string() : path.substr(0, sep == 1 ? 1 : sep - 1);
    }
    while (path.size() > 1 && !IsPathSeparator(path.back())) path.pop_back();
    return path;
}

const DialogTemplate& ExportDlgTemplate() { return kTemplate; }

CExportDlg::CExportDlg(QWidget* parent) : CTemplateDialog(kTemplate, parent) {
    SetDefaults(m_settings);
    m_totalProgress = ControlAs<QProgressBar>(kIdcTotalProgress);
    m_fileProgress = ControlAs<QProgressBar>(kIdcFileProgress);
    m_exportButton = ControlAs<CStyledButton>(kIdcExport);
    m_optionsButton = ControlAs<CStyledButton>(kIdcOptions);
    setWindowIcon(AppIcon());
    OnClicked(kIdcExport, [this] { OnExport(); });
    OnClicked(kIdcOptions, [this] { OnOptions(); });
    OnClicked(kIdcLastRun, [this] { ShowHistory(); });
    Control(kIdcLastRun)->setCursor(Qt::PointingHandCursor);
    // Enter is the window's OK command whichever button has the focus, never a click on it.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter),
                                    QKeySequence(Qt::KeypadModifier | Qt::Key_Enter)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, [this] { accept(); });
}

CExportDlg::~CExportDlg() {
    // The window never closes while a run lives; should it be destroyed anyway, stop the run.
    if (m_exportThread.joinable()) {
        CancelRequested = 1;
        m_exportThread.join();
    }
}

int CExportDlg::DoModal() {
    if (!EnsureSettings()) return QDialog::Rejected;
    return exec();
}

namespace {

// Writes the `fields` of `settings` over the file as it is now. The save waits for the data
// folder's lock when another copy exports: never on the window's thread.
bool SaveFields(const ExportSettings& settings, unsigned fields, std::string* why,
                ExportSettings* saved) {
    return RunOffThread([&] { return UpdateSettings(settings, fields, why, saved); });
}

}  // namespace

bool CExportDlg::EditSettings() {
    COptDlg options(this);
    CopySettings(options.Settings(), m_settings);
    // Only what the user changed in the dialog: the command line may have changed the rest.
    const ExportSettings shown = m_settings;
    ExportSettings saved = m_settings;
    options.SetSave([&shown, &saved](const ExportSettings& edited, std::string* why) {
        return SaveFields(edited, ChangedSettingsFields(shown, edited), why, &saved);
    });
    if (options.exec() != QDialog::Accepted) return false;
    CopySettings(m_settings, saved);
    return true;
}

bool CExportDlg::EnsureSettings() {
    if (!LoadSettings(m_settings)) return EditSettings();
    // Written back as it stands, with fresh keys; a failure loses nothing, the file holds the
    // same. Only when no other copy holds the data folder: the window never waits for one to
    // show, and a later start refreshes the keys.
    const bool folderFree = DataFolderLock::Acquire(0) != nullptr;  // let go at once
    if (folderFree) SaveFields(m_settings, 0, nullptr, &m_settings);
    return true;
}

void CExportDlg::ReloadSettings() {
    // A file that cannot be read now keeps what the window knew.
    ExportSettings fresh;
    CopySettings(fresh, m_settings);
    if (LoadSettings(fresh)) CopySettings(m_settings, fresh);
}

bool CExportDlg::OnInitDialog() {
    for (QProgressBar* bar : {m_fileProgress, m_totalProgress}) {
        QPalette p = bar->palette();
        p.setColor(QPalette::Base, Qt::white);
        p.setColor(QPalette::Window, Qt::white);
        bar->setPalette(p);
    }
    ShowRunning(false);
    ShowLastRun();
    m_exportButton->ApplyButtonScheme();
    m_optionsButton->ApplyButtonScheme();
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &CExportDlg::OnTimer);
    m_timer->start(kTimerMs);
    m_followTimer = new QTimer(this);
    connect(m_followTimer, &QTimer::timeout, this, &CExportDlg::FollowJournal);
    m_followTimer->start(kFollowMs);
    return true;
}

bool CExportDlg::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) FollowJournal();
    return CTemplateDialog::event(event);
}

namespace {

// What changes when the journal does: its size and the time it was last written.
QString JournalStamp() {
    const QFileInfo file(QString::fromStdString(DataFilePath(kJournalFileName)));
    return file.exists() ? QString::number(file.size()) + QLatin1Char('/') +
                               QString::number(file.lastModified().toMSecsSinceEpoch())
                         : QString();
}

}  // namespace

void CExportDlg::FollowJournal() {
    if (Running()) return;
    const bool busy = DataFolderBusy();
    if (busy == m_showingBusy && JournalStamp() == m_journalStamp) return;
    ShowLastRun(busy);
}

void CExportDlg::ShowRunning(bool running) {
    m_totalProgress->setVisible(running);
    m_fileProgress->setVisible(running);
    Control(kIdcStatus)->setVisible(running);
    Control(kIdcNotice)->setVisible(!running);
    Control(kIdcLastRun)->setVisible(!running);
}

void CExportDlg::ShowLastRun(bool busy) {
    bool attention = false;
    m_journalStamp = JournalStamp();
    m_showingBusy = busy;
    // Another copy's export: said at once, before "Eksportuj" is clicked.
    const QString line = busy ? QString::fromUtf8(kBusyLine)
                              : QString::fromStdString(LastRunLine(&attention).value_or(""));
    QLabel* label = ControlAs<QLabel>(kIdcLastRun);
    // A long reason is cut to the line's width; the whole of it shows on hover.
    label->setText(label->fontMetrics().elidedText(line, Qt::ElideRight, label->width()));
    label->setToolTip(line.isEmpty()
                          ? QString()
                          : line + QStringLiteral("\nKliknij, aby zobaczyć historię eksportów."));
    // Something failed or was held back: the office should look.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, attention ? QColor(192, 0, 0) : kDialogText);
    label->setPalette(palette);
    m_lastRunNeedsAttention = attention;
}

void CExportDlg::OnOptions() {
    // The dialog shows the file as it is now, changes by the command line included.
    ReloadSettings();
    EditSettings();
}

std::vector<std::string> CExportDlg::OffersToOffer() const {
    std::vector<std::string> files = LastWindowOffersFiles();
    if (!files.empty()) return files;
    // The window never sent one: the file the office named for the nightly export, never the
    // schedule's default.
    const NightlySchedule schedule = RunOffThread([] { return ReadNightlySchedule(); });
    if (schedule.unavailable.empty() && schedule.plan.enabled && schedule.offersNamed &&
        !schedule.plan.offersFile.empty())
        files.push_back(schedule.plan.offersFile);
    return files;
}

void CExportDlg::OnExport() {
    if (Running()) {
        AskToCancel();
        return;
    }
    m_offersFiles.clear();
    CancelRequested = 0;
    // The run takes the settings as they are now: the command line may have changed them.
    ReloadSettings();
    // The files the window sent last time, picked already: Enter sends the same again.
    QStringList last;
    for (const std::string& path : OffersToOffer()) last << QString::fromStdString(path);
    QString folder = QString::fromUtf8(m_settings.offersFolder);
    if (!last.isEmpty() && QFileInfo(last.front()).isFile())
        folder = QDir::toNativeSeparators(QFileInfo(last.front()).absolutePath());
    const QStringList picked = ChooseOffersFiles(this, folder, last);
    if (picked.isEmpty()) return;
    StartExport(picked);
}

void CExportDlg::StartExport(const QStringList& picked) {
    for (const QString& path : picked) m_offersFiles.push_back(path.toStdString());
    SetTextField(m_settings.offersFolder, OffersFolderOf(m_offersFiles));

    m_exportButton->setText(QStringLiteral("Anuluj"));
    SetControlText(kIdcStatus, QStringLiteral(" Uruchamianie eksportu..."));
    ShowRunning(true);
    m_optionsButton->setEnabled(false);
    for (QProgressBar* bar : {m_totalProgress, m_fileProgress}) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }

    m_progress = std::make_unique<ExportProgress>();
    m_status = std::make_unique<WindowStatus>(*m_progress);
    m_request = std::make_unique<ExportRequest>();
    m_request->face = kWindowFace;
    CopySettings(m_request->settings, m_settings);
    m_request->offers = m_offersFiles;
    m_request->photoConnections = DefaultPhotoConnections();
    // Asked on the window's thread; the worker waits for the answer.
    m_request->confirm = [this](const std::string& question) {
        return ShowMessage(this, QString::fromStdString(question), EmptyCaption(),
                           MessageIcon::None, MessageButtons::YesNo) == MessageAnswer::Yes;
    };
    m_request->confirmMassDeletion = [this](const std::string& question) {
        return ShowMessage(this, QString::fromStdString(question), QStringLiteral("Uwaga!!!"),
                           MessageIcon::Warning,
                           MessageButtons::YesNoDefaultNo) == MessageAnswer::Yes;
    };
    m_request->confirmOffersShrink = [this](const std::string& question) {
        return ShowMessage(this, QString::fromStdString(question), QStringLiteral("Uwaga!!!"),
                           MessageIcon::Warning,
                           MessageButtons::YesNoDefaultNo) == MessageAnswer::Yes;
    };
    m_request->trustCertificate = [this](const std::string& question) {
        return ShowMessage(this, QString::fromStdString(question), QStringLiteral("Uwaga!!!"),
                           MessageIcon::Warning,
                           MessageButtons::YesNoDefaultNo) == MessageAnswer::Yes;
    };
    m_exportDone = false;
    m_exportThread = std::thread([this] {
        m_result = RunExport(*m_request, *m_status);
        // Only the folder the offers chooser opens in next time, saved once the run has let the
        // data folder go; a copy exporting meanwhile makes it wait here, never in the window. A
        // run that could not start says so at once.
        if (m_result.started) UpdateSettings(m_request->settings, kFieldOffersFolder);
        m_exportDone = true;
    });
}

void CExportDlg::AskToCancel() {
    const MessageAnswer answer = ShowMessage(
        this,
        QStringLiteral("Informacja: Anulowanie eksportu nie usuwa wysłanych plików,\n"
                       "a jedynie plik, którego wysyłanie nie zostało ukończone.\n"
                       "Możesz później kontynuować eksport plików od miejsca, w którym\n"
                       "został on przerwany.\n\nCzy na pewno chcesz anulować eksport?"),
        QStringLiteral("!!!"), MessageIcon::Question, MessageButtons::YesNo);
    // The run may have ended while the question was open.
    if (answer != MessageAnswer::Yes || !Running()) return;
    CancelRequested = 1;
    m_exportButton->setEnabled(false);
    SetControlText(kIdcStatus, QStringLiteral(" Anulowanie eksportu..."));
}

void CExportDlg::PaintProgress() {
    if (!m_progress) return;
    ExportProgress::Snapshot s = m_progress->Take();
    if (s.statusChanged) SetControlText(kIdcStatus, QString::fromStdString(s.status));
    m_totalProgress->setRange(0, s.totalMax);
    m_totalProgress->setValue(std::min(s.totalPos, s.totalMax));
    m_fileProgress->setRange(0, s.fileMax);
    m_fileProgress->setValue(std::min(s.filePos, s.fileMax));
}

void CExportDlg::OnTimer() {
    if (!Running()) return;
    PaintProgress();
    if (!m_exportDone) return;
    m_exportThread.join();
    m_status.reset();
    m_progress.reset();
    m_request.reset();

    m_exportButton->setEnabled(true);
    m_optionsButton->setEnabled(true);
    ShowRunning(false);
    ShowLastRun();
    m_exportButton->setText(QStringLiteral("Eksportuj"));
    const std::string report = EndOfRunReport(m_result);
    if (report.empty()) return;
    // Below the report, what its lines stand for here; the history holds it all.
    std::string text = report;
    if (const std::string facts = FactsText(m_result.facts); !facts.empty()) text += "\n\n" + facts;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (ShowMessage(this, QString::fromStdString(text), QStringLiteral("Uwaga!!!"),
                    m_result.started ? MessageIcon::Error : MessageIcon::Warning,
                    MessageButtons::OkHistory) == MessageAnswer::History)
        ShowHistory();
}

void CExportDlg::OnOK() { OnCancel(); }

void CExportDlg::OnCancel() {
    if (Running()) {
        AskToCancel();
        return;
    }
    EndDialog(QDialog::Rejected);
}

void CExportDlg::ShowAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CExportDlg::ShowHistory() {
    if (Running()) return;
    CHistoryDlg history(this);
    history.exec();
}

void CExportDlg::ShowNightly() {
    if (Running()) return;
    CNightlyDlg nightly(this);
    nightly.exec();
}

void CExportDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("&Historia eksportów..."), this, &CExportDlg::ShowHistory)
        ->setEnabled(!Running());
    menu.addAction(QStringLiteral("&Eksport automatyczny..."), this, &CExportDlg::ShowNightly)
        ->setEnabled(!Running());
    menu.addSeparator();
    menu.addAction(QStringLiteral("&O programie..."), this, &CExportDlg::ShowAbout);
    menu.exec(event->globalPos());
}
