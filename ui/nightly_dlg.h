// CNightlyDlg: "Eksport automatyczny", the nightly export without a terminal. The office
// switches it on or off and chooses the hour and the offers file; OK hands that to the
// system's scheduler (nightly/nightly_schedule.h). The dialog shows when the next run is due
// and how the last export without the window ended. Where the scheduler cannot be used, it
// says why and changes nothing.
//
// GUI thread only; the scheduler is asked off it.
#pragma once

#include "nightly/nightly_schedule.h"
#include "ui/dialog_template.h"

enum NightlyDlgControl : int {
    kIdcNightlyOn = 1201,      // "Wysyłaj co noc..."
    kIdcNightlyHour = 1202,    // edit, "GG:MM"
    kIdcNightlyOffers = 1203,  // edit, the offers file's path
    kIdcNightlyBrowse = 1204,  // "Wybierz..."
    kIdcNightlyNext = 1205,    // when the next run is due
    kIdcNightlyLast = 1206,    // how the last run without the window ended
    kIdcNightlyNote = 1207,    // what the computer must do; or why nothing can be set here
};

const DialogTemplate& NightlyDlgTemplate();

class CNightlyDlg : public CTemplateDialog {
    Q_OBJECT

  public:
    explicit CNightlyDlg(QWidget* parent = nullptr);

    // What the scheduler said when the dialog opened.
    const NightlySchedule& Schedule() const { return m_schedule; }

  protected:
    bool OnInitDialog() override;
    void OnCommand(int id, CommandCode code) override;
    void OnOK() override;

  private:
    void OnBrowse();
    // The controls' state and the next run's line, from the check box.
    void ShowState();

    NightlySchedule m_schedule;
};
