/*
 * Lets the user switch a nightly export on or off and choose its hour and offers file.
 * OnInitDialog reads the schedule on a worker thread into m_schedule, fills the controls from it
 * and ends with ShowState, which later commands from the check box or the hour field run again.
 * After that m_schedule stays as it was read: OnOK edits a copy, has it written off the GUI thread
 * and closes only when the write reports no problem. Where the schedule is unavailable, the reason
 * takes the place of the usual note and OK is disabled.
 */
#include "ui/nightly_dlg.h"

#include <QFileInfo>
#include <QLabel>
#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "export/past_runs.h"
#include "ui/about_dlg.h"
#include "ui/message_box.h"
#include "ui/off_thread.h"
#include "ui/offers_chooser.h"
#include "ui/styled_button.h"

namespace {

// The array's size must follow the rows: too many do not compile, and missing ones would become
// blank entries at the end. The three Static rows with an empty text get theirs at run time from
// OnInitDialog and ShowState.
constexpr std::array<ControlTemplate, 12> kControls{{
    {kIdcNightlyOn, ControlKind::AutoCheckBox,
     "Wysyłaj oferty i zdjęcia co noc, także gdy program jest zamknięty", 7, 7, 256, 10,
     kTabStop | kGroup},
    {kNoControlId, ControlKind::Static, "Godzina:", 7, 25, 40, 8, 0},
    {kIdcNightlyHour, ControlKind::Edit, "", 50, 23, 30, 12, kTabStop | kBorder},
    {kNoControlId, ControlKind::Static, "(eksport rusza do 30 minut później)", 86, 25, 177, 8, 0},
    {kNoControlId, ControlKind::Static, "Plik z ofertami:", 7, 42, 100, 8, 0},
    {kIdcNightlyOffers, ControlKind::Edit, "", 7, 52, 200, 12, kTabStop | kBorder | kAutoHScroll},
    {kIdcNightlyBrowse, ControlKind::PushButton, "Wybierz...", 213, 51, 50, 14, kTabStop},
    {kIdcNightlyNext, ControlKind::Static, "", 7, 72, 256, 10, 0},
    {kIdcNightlyLast, ControlKind::Static, "", 7, 84, 256, 18, 0},
    {kIdcNightlyNote, ControlKind::Static, "", 7, 104, 256, 26, 0},
    {kIdOk, ControlKind::DefPushButton, "OK", 158, 136, 50, 14, kTabStop | kGroup},
    {kIdCancel, ControlKind::PushButton, "Anuluj", 213, 136, 50, 14, kTabStop},
}};

constexpr DialogTemplate kTemplate{107, "Eksport automatyczny", 270, 156, 8, kControls};

constexpr const char* kComputerNote =
    "Komputer musi być o tej porze włączony. Noc, w której był wyłączony, zostanie nadrobiona "
    "zaraz po jego włączeniu. Wynik każdego eksportu jest w historii eksportów.";

QString U(const std::string& text) { return QString::fromStdString(text); }

// How the newest export without the window ended.
std::string LastUnattended() {
    // The first run whose face is not "okno" wins, so this is the newest one only while PastRuns()
    // lists the newest first. substr(0, 16) cuts the time to 16 characters and takes a shorter
    // text whole.
    for (const PastRun& run : PastRuns())
        if (run.face != "okno")
            return "Ostatni eksport bez okna: " + run.when.substr(0, 16) + " — " + run.outcome;
    return "Nie było jeszcze eksportu bez okna.";
}

}  // namespace

const DialogTemplate& NightlyDlgTemplate() { return kTemplate; }

CNightlyDlg::CNightlyDlg(QWidget* parent) : CTemplateDialog(kTemplate, parent) {
    setWindowIcon(AppIcon());
    OnClicked(kIdcNightlyBrowse, [this] { OnBrowse(); });
}

bool CNightlyDlg::OnInitDialog() {
    // The int{} casts give the list one element type, which the loop's initializer list needs when
    // enumerators of different enums are mixed.
    for (int id : {int{kIdOk}, int{kIdCancel}, int{kIdcNightlyBrowse}})
        ControlAs<CStyledButton>(id)->ApplyButtonScheme();
    // systemctl may take its time: the window goes on painting meanwhile. A file never named
    // for the night is the one the office last exported (none: the office picks one), not the
    // service's default, which may be an old file nobody sends any more.
    m_schedule = RunOffThread([] {
        // This runs on the worker thread, so it must touch no control; the result reaches
        // m_schedule back on the GUI thread.
        NightlySchedule schedule = ReadNightlySchedule();
        // Either a named file or an enabled plan is enough to keep the path as read. Otherwise it
        // is replaced, by an empty text if there was no earlier export from the window; of several
        // files only the first is taken.
        if (!schedule.offersNamed && !schedule.plan.enabled) {
            const std::vector<std::string> last = LastWindowOffersFiles();
            schedule.plan.offersFile = last.empty() ? std::string() : last.front();
        }
        return schedule;
    });
    const NightlyPlan& plan = m_schedule.plan;
    SetChecked(kIdcNightlyOn, plan.enabled);
    SetControlText(kIdcNightlyHour, U(NightlyHourText(plan)));
    SetControlText(kIdcNightlyOffers, U(plan.offersFile));
    SetControlText(kIdcNightlyLast, U(LastUnattended()));
    if (!m_schedule.unavailable.empty()) {
        SetControlText(kIdcNightlyNote, U(m_schedule.unavailable));
        QLabel* note = ControlAs<QLabel>(kIdcNightlyNote);
        note->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0)"));
        // ShowState does not touch the check box or OK, so what is disabled here stays so and only
        // "Anuluj" is left to close with.
        for (int id : {int{kIdcNightlyOn}, int{kIdcNightlyHour}, int{kIdcNightlyOffers},
                       int{kIdcNightlyBrowse}, int{kIdOk}})
            EnableControl(id, false);
    } else {
        SetControlText(kIdcNightlyNote, QString::fromUtf8(kComputerNote));
    }
    // Must come last: it reads m_schedule, the check box and the hour text set above.
    ShowState();
    return true;
}

void CNightlyDlg::OnCommand(int id, CommandCode code) {
    CTemplateDialog::OnCommand(id, code);
    if (id == kIdcNightlyOn || id == kIdcNightlyHour) ShowState();
}

void CNightlyDlg::ShowState() {
    const bool on = IsChecked(kIdcNightlyOn);
    const bool usable = m_schedule.unavailable.empty();
    // Both conditions are needed: without usable, a plan read as enabled would open the fields
    // again although nothing can be set.
    for (int id : {kIdcNightlyHour, kIdcNightlyOffers, kIdcNightlyBrowse})
        EnableControl(id, on && usable);
    std::string next = "Eksport automatyczny jest wyłączony.";
    if (on) {
        // A scratch plan takes the typed hour, so the preview leaves m_schedule alone. "02:30"
        // gives hour 2 and minute 30.
        NightlyPlan plan;
        if (const auto hour = ParseNightlyHour(ControlText(kIdcNightlyHour).toStdString())) {
            plan.hour = hour->first;
            plan.minute = hour->second;
            // The wording depends on the schedule as it was read, not on the check box: a plan
            // just being switched on has had no run yet.
            next = (m_schedule.plan.enabled ? "Następny eksport: " : "Pierwszy eksport: ") +
                   NightlyRunText(NextNightlyRun(plan, std::time(nullptr)));
        } else {
            next = "Podaj godzinę w postaci GG:MM, np. 02:30.";
        }
    }
    SetControlText(kIdcNightlyNext, U(next));
}

void CNightlyDlg::OnBrowse() {
    const QFileInfo current(ControlText(kIdcNightlyOffers));
    // A path that does not exist, or an empty field, gives no start folder and no preselection;
    // the chooser then falls back to its own start.
    const QString start = current.exists() ? current.absolutePath() : QString();
    const QStringList picked = ChooseOffersFiles(
        this, start, current.exists() ? QStringList{current.absoluteFilePath()} : QStringList{});
    // The chooser may return several files, but the night has room for one path. Cancelling
    // returns an empty list and leaves the field alone.
    if (!picked.isEmpty()) SetControlText(kIdcNightlyOffers, picked.front());
}

void CNightlyDlg::OnOK() {
    // Starting from the plan as read means that switching off keeps its old hour and file; edits
    // left in the disabled fields are dropped unchecked.
    NightlyPlan plan = m_schedule.plan;
    plan.enabled = IsChecked(kIdcNightlyOn);
    if (plan.enabled) {
        const auto hour = ParseNightlyHour(ControlText(kIdcNightlyHour).trimmed().toStdString());
        if (!hour) {
            ShowMessage(this, QStringLiteral("Podaj godzinę w postaci GG:MM, np. 02:30."),
                        QStringLiteral("Uwaga!!!"), MessageIcon::Warning, MessageButtons::Ok);
            Control(kIdcNightlyHour)->setFocus();
            return;
        }
        plan.hour = hour->first;
        plan.minute = hour->second;
        plan.offersFile = ControlText(kIdcNightlyOffers).trimmed().toStdString();
    }
    // An empty text means success. The lambda holds its own copy of the plan, so the worker shares
    // nothing with the dialog.
    const std::string problem = RunOffThread([plan] { return WriteNightlySchedule(plan); });
    if (!problem.empty()) {
        ShowMessage(this, U(problem), QStringLiteral("Uwaga!!!"), MessageIcon::Warning,
                    MessageButtons::Ok);
        return;
    }
    // Switched on: it must also run once the office has logged out for the night.
    if (plan.enabled) {
        // The schedule is already written here, so a notice is only shown and does not keep the
        // dialog open.
        const std::string notice = RunOffThread([] { return LetRunWithoutLogin(); });
        if (!notice.empty())
            ShowMessage(this, U(notice), QStringLiteral("Uwaga!!!"), MessageIcon::Warning,
                        MessageButtons::Ok);
    }
    EndDialog(QDialog::Accepted);
}
