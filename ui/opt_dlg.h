// COptDlg: the "Opcje" dialog, where the user sets the photo folder, the FTP account and the
// export options, and can throw away the upload history.
//
// The dialog edits its own settings record. The caller copies its settings in (Settings()),
// runs the dialog and, only when it ends with Accepted, copies the record back. The caller may
// give a save step (SetSave): OK runs it once the input checks out, and when it fails shows
// "Nie udało się zapisać ustawień: <why>" and keeps the dialog open with what was typed.
// OK validates the input and keeps the dialog open, with a message box, when a check fails.
// The history reset takes effect at once, whatever the dialog's result.
//
// GUI thread only; shown only while no export runs.
#pragma once

#include <functional>
#include <string>

#include "settings/export_settings.h"
#include "settings/settings_rules.h"
#include "ui/dialog_template.h"

class CStyledButton;

// Identifiers of the dialog's controls.
enum OptDlgControl : int {
    kIdcSubfolders = 1004,     // "Przeszukuj także podkatalogi"
    kIdcLogin = 1005,          // edit
    kIdcPassword = 1006,       // edit, hidden
    kIdcPasswordAgain = 1007,  // edit, hidden; compared, not stored
    kIdcServer = 1008,         // edit, read-only
    kIdcPhotoFolder = 1009,    // edit, read-only; filled by "Zmień"
    kIdcBrowse = 1010,         // "Zmień"
    kIdcKeepPhotos = 1011,     // "Nie kasuj zdjęć z serwera"
    kIdcMultiFolders = 1012,   // "Używam wielu folderów ze zdjęciami"
    kIdcOnlyNewer = 1013,      // "Wysyłaj tylko nowsze niż"
    kIdcNewerMonths = 1014,    // edit, digits only
    kIdcResetHistory = 1017,   // "Zresetuj historię wysyłania"
};

// Template 129.
const DialogTemplate& OptDlgTemplate();

class COptDlg : public CTemplateDialog {
    Q_OBJECT

  public:
    // The record starts at the defaults.
    explicit COptDlg(QWidget* parent = nullptr);

    ExportSettings& Settings() { return m_settings; }
    const ExportSettings& Settings() const { return m_settings; }

    CStyledButton* OkButton() const { return m_okButton; }

    // Writes the accepted record somewhere lasting; false with `*why` filled when it could not.
    using SaveStep = std::function<bool(const ExportSettings& settings, std::string* why)>;
    void SetSave(SaveStep save) { m_save = std::move(save); }

    // The dependency rule between the export options: "Nie kasuj zdjęć z serwera" is checked
    // and locked while several folders or only newer photos are chosen; the month count is
    // editable only with "Wysyłaj tylko nowsze niż".
    void ApplyOptionRules();

  protected:
    bool OnInitDialog() override;
    // Runs the dependency rule before every command.
    void OnCommand(int id, CommandCode code) override;
    void OnOK() override;

  private:
    void OnBrowse();
    void OnResetHistory();
    // A refusal: the box, then the dialog stays open.
    void Refuse(const char* text);

    ExportSettings m_settings;
    SaveStep m_save;
    CStyledButton* m_okButton = nullptr;
    CStyledButton* m_cancelButton = nullptr;
    CStyledButton* m_browseButton = nullptr;
    CStyledButton* m_resetHistoryButton = nullptr;
};
