// CExportDlg: the program's main window. It holds the current settings and makes sure a
// settings file exists before anything else; it lets the user pick the offers files, runs the
// export on a worker thread while showing its status line and two progress bars, lets the
// user cancel it, notices the end of the run with a timer and shows one closing report.
//
// States: idle (no thread), running (thread, no cancel asked) and cancelling (thread, cancel
// asked). The window cannot be closed outside idle: Enter, Escape and the close box ask to
// cancel the run instead.
//
// GUI thread only. The worker reports through an ExportProgress, which the timer paints.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "export/export_run.h"
#include "settings/export_settings.h"
#include "ui/dialog_template.h"

class CStyledButton;
class ExportProgress;
class WindowStatus;
struct ExportRequest;
class QProgressBar;
class QTimer;

enum ExportDlgControl : int {
    kIdcTotalProgress = 1001,
    kIdcFileProgress = 1002,
    kIdcExport = 1003,
    kIdcOptions = 1004,
    kIdcStatus = 1011,
    kIdcNotice = 1015,
    kIdcLastRun = 1016,  // how the last export ended, from the run journal (idle only); a click
                         // opens the history
};

// The folder the file dialog opens in next time: the path it names (the file when one was
// picked, the files' folder when several were) cut after its last separator. So one file
// gives its own folder and several give the folder above theirs.
std::string OffersFolderOf(const std::vector<std::string>& picked);

// Template 102.
const DialogTemplate& ExportDlgTemplate();

class CExportDlg : public CTemplateDialog {
    Q_OBJECT

  public:
    explicit CExportDlg(QWidget* parent = nullptr);
    ~CExportDlg() override;

    // Makes sure settings exist (the options dialog is forced until a file can be loaded),
    // rewrites the settings file, then runs the window modally. Returns QDialog::Rejected
    // without showing the window when the user cancels the first options dialog.
    int DoModal();
    // The settings loop of the start: the options dialog is forced until a settings file
    // loads, then the file is rewritten. False when the user cancelled the options dialog.
    bool EnsureSettings();

    const ExportSettings& Settings() const { return m_settings; }
    const std::vector<std::string>& OffersFiles() const { return m_offersFiles; }
    bool Running() const { return m_exportThread.joinable(); }
    // What the last export did; valid once it has ended.
    const ExportResult& LastResult() const { return m_result; }

    // The handlers, public so that tests can drive the window as a user would.
    void OnExport();
    void OnOptions();
    void OnTimer();
    void ShowAbout();
    void ShowHistory();  // "Historia eksportów...", also a click on the last run's line
    void ShowNightly();  // "Eksport automatyczny..."
    // The last run's line asks for a look: something failed or was held back.
    bool LastRunNeedsAttention() const { return m_lastRunNeedsAttention; }
    // Looks at the journal and the lock (the window does every second and when activated) and
    // shows the last run anew when either changed.
    void FollowJournal();

  protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void StartExport(const QStringList& picked);
    void AskToCancel();
    void ShowRunning(bool running);
    void PaintProgress();
    void ShowLastRun(bool busy = false);
    // The options dialog over the current settings; only the fields changed in it are saved.
    bool EditSettings();
    // The settings as the file holds them now.
    void ReloadSettings();
    // The offers files the file dialog picks before the user does.
    std::vector<std::string> OffersToOffer() const;

    std::vector<std::string> m_offersFiles;
    QProgressBar* m_totalProgress = nullptr;
    QProgressBar* m_fileProgress = nullptr;
    ExportSettings m_settings;
    CStyledButton* m_exportButton = nullptr;
    CStyledButton* m_optionsButton = nullptr;
    std::thread m_exportThread;
    std::atomic<bool> m_exportDone{false};
    ExportResult m_result;  // written by the worker before m_exportDone
    // The run's request and the formatter between its events and m_progress; they live as
    // long as the run.
    std::unique_ptr<ExportRequest> m_request;
    std::unique_ptr<ExportProgress> m_progress;
    std::unique_ptr<WindowStatus> m_status;
    QTimer* m_timer = nullptr;
    bool m_lastRunNeedsAttention = false;
    QTimer* m_followTimer = nullptr;
    QString m_journalStamp;      // the journal as the last-run line last showed it
    bool m_showingBusy = false;  // the line says another copy is exporting
};
