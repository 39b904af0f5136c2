// CHistoryDlg: "Historia eksportów", every export the journal holds, from the window or
// without it, the newest first, those that could not start among them: when, how it ended,
// what it sent. For the selected one, the files by name (sent, refused, cut off, deleted, kept)
// and its whole report. "Tylko problemy" leaves out the runs that need no look. The dialog can
// be made larger; its size is remembered.
//
// GUI thread only. It reads the journal when it opens.
#pragma once

#include <QRect>
#include <map>
#include <vector>

#include "export/past_runs.h"
#include "ui/dialog_template.h"

class QPlainTextEdit;
class QTreeWidget;

enum HistoryDlgControl : int {
    kIdcRuns = 1101,          // the list of runs
    kIdcRunDetails = 1102,    // the selected run's files and report
    kIdcProblemsOnly = 1103,  // "tylko problemy"
    kIdcDetailsLabel = 1104,
};

// The list's columns.
enum HistoryColumn : int { kColWhen, kColFace, kColOutcome, kColSent, kColNotSent, kColDeleted };

const DialogTemplate& HistoryDlgTemplate();

class CHistoryDlg : public CTemplateDialog {
    Q_OBJECT

  public:
    explicit CHistoryDlg(QWidget* parent = nullptr);

    QTreeWidget* Runs() const;
    QPlainTextEdit* Details() const;

  protected:
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void ShowRun(int index);
    void ShowProblemsOnly(bool only);

    std::vector<PastRun> m_runs;
    std::map<int, QRect> m_laidOut;  // each control's place at the smallest size
};
