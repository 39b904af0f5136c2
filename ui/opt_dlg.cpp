/*
 * Edits one ExportSettings record through a form. The record has to be filled before the dialog
 * runs, since OnInitDialog copies it into the controls; from then on ApplyOptionRules settles the
 * linked options at every command, and OnOK reads the controls back. The checks in OnOK work on
 * the record itself, so it is overwritten before they pass and may hold refused input while the
 * dialog is open. It counts as settled only once the dialog ends with Accepted.
 */
#include "ui/opt_dlg.h"

#include <QByteArray>
#include <QLineEdit>
#include <array>
#include <string>

#include "export/history.h"
#include "settings/text_field.h"
#include "ui/folder_chooser.h"
#include "ui/message_box.h"
#include "ui/styled_button.h"

namespace {

// Short names that keep each row of the table below readable.
constexpr ControlKind kPush = ControlKind::PushButton;
constexpr ControlKind kDefPush = ControlKind::DefPushButton;
constexpr ControlKind kCheck = ControlKind::AutoCheckBox;
constexpr ControlKind kEdit = ControlKind::Edit;
constexpr ControlKind kGroupBox = ControlKind::GroupBox;
constexpr ControlKind kStatic = ControlKind::Static;
constexpr unsigned kInputEdit = kBorder | kTabStop | kAutoHScroll;

// Rows are found by identifier, not by position. The month option reads as one sentence across
// three controls: the check box spans 12 to 108, the edit starts at 108 and ends at 126, and
// "miesięcy" follows at 132. A longer caption would need all three moved. The photo folder is
// read-only, so the user changes it only through "Zmień".
constexpr std::array<ControlTemplate, 23> kControls{{
    {kIdcSubfolders, kCheck, "Przeszukuj także podkatalogi", 12, 51, 108, 12, kFlat | kTabStop},
    {kIdcBrowse, kPush, "Zmień", 228, 51, 72, 12, kTabStop},
    {kIdcServer, kEdit, "", 54, 121, 90, 12, kInputEdit | kReadOnly},
    {kIdcLogin, kEdit, "", 54, 138, 90, 12, kInputEdit},
    {kIdcPassword, kEdit, "", 210, 121, 90, 12, kInputEdit | kPassword},
    {kIdcPasswordAgain, kEdit, "", 210, 138, 90, 12, kInputEdit | kPassword},
    {kIdCancel, kPush, "Anuluj", 6, 222, 50, 14, kTabStop},
    {kIdOk, kDefPush, "OK", 256, 222, 50, 14, kTabStop},
    {kNoControlId, kGroupBox, "Katalog ze zdjęciami", 6, 6, 300, 96, kFlat},
    {kNoControlId, kGroupBox, "Serwer FTP", 6, 108, 300, 48, kFlat},
    {kNoControlId, kStatic, "login:", 32, 139, 18, 8, kAlignRight | kGroup},
    {kNoControlId, kStatic, "hasło:", 182, 121, 24, 8, kAlignRight | kGroup},
    {kNoControlId, kStatic, "powtórz hasło:", 152, 139, 54, 8, kAlignRight | kGroup},
    {kNoControlId, kStatic, "serwer:", 14, 121, 36, 8, kAlignRight | kGroup},
    {kIdcPhotoFolder, kEdit, "", 12, 36, 288, 12, kInputEdit | kReadOnly},
    {kNoControlId, kStatic,
     "Ważne! Proszę podać katalog ze zdjęciami zapisywanymi przez Tralen 5.\n"
     "Zdjęcia o ręcznie zmienionych nazwach (na inne niż nadane przez Tralen 5)\n"
     "będą nierozpoznane i nie będą mogły być przyporządkowane ogłoszeniom.",
     12, 72, 288, 24, kAlignCenter | kGroup},
    {kIdcResetHistory, kPush, "Zresetuj historię wysyłania", 198, 18, 102, 12, kTabStop},
    {kNoControlId, kGroupBox, "Opcje eksportu", 6, 162, 300, 54, kFlat},
    {kIdcKeepPhotos, kCheck, "Nie kasuj zdjęć z serwera", 12, 174, 108, 8, kFlat | kTabStop},
    {kIdcMultiFolders, kCheck, "Używam wielu folderów ze zdjęciami", 12, 186, 144, 8,
     kFlat | kTabStop},
    {kIdcOnlyNewer, kCheck, "Wysyłaj tylko nowsze niż", 12, 198, 96, 8, kFlat | kTabStop},
    {kNoControlId, kStatic, "miesięcy", 132, 198, 60, 8, kGroup},
    {kIdcNewerMonths, kEdit, "", 108, 196, 18, 12, kInputEdit | kDigitsOnly},
}};

constexpr DialogTemplate kTemplate{129, "Opcje", 310, 239, 8, kControls};

const char kCaptionError[] = "Błąd!!!";
const char kCaptionWarning[] = "Uwaga!!!";

}  // namespace

const DialogTemplate& OptDlgTemplate() { return kTemplate; }

// The defaults make the record complete even if the caller sets only some fields. The button
// pointers are looked up once here, after the base class has been given the template.
COptDlg::COptDlg(QWidget* parent) : CTemplateDialog(kTemplate, parent) {
    SetDefaults(m_settings);
    m_okButton = ControlAs<CStyledButton>(kIdOk);
    m_cancelButton = ControlAs<CStyledButton>(kIdCancel);
    m_browseButton = ControlAs<CStyledButton>(kIdcBrowse);
    m_resetHistoryButton = ControlAs<CStyledButton>(kIdcResetHistory);
    OnClicked(kIdcBrowse, [this] { OnBrowse(); });
    OnClicked(kIdcResetHistory, [this] { OnResetHistory(); });
}

bool COptDlg::OnInitDialog() {
    SetControlText(kIdcPhotoFolder, QString::fromUtf8(TextOf(m_settings.photoFolder)));
    SetControlText(kIdcServer, QString::fromUtf8(TextOf(m_settings.server)));
    SetControlText(kIdcLogin, QString::fromUtf8(TextOf(m_settings.login)));
    const QString password = QString::fromUtf8(TextOf(m_settings.password));
    SetControlText(kIdcPassword, password);
    // The repetition starts equal, so an unchanged password passes the comparison.
    SetControlText(kIdcPasswordAgain, password);

    // The boxes are only ever switched on here, never off, which relies on their starting
    // unchecked.
    if (m_settings.keepServerPhotos) SetChecked(kIdcKeepPhotos, true);
    if (m_settings.multipleFolders) SetChecked(kIdcMultiFolders, true);
    // With the option off the month field stays blank instead of showing a stored number that has
    // no effect.
    if (m_settings.onlyNewer) {
        SetChecked(kIdcOnlyNewer, true);
        SetControlText(kIdcNewerMonths, QString::number(m_settings.newerMonths));
    }
    if (m_settings.searchSubfolders) SetChecked(kIdcSubfolders, true);

    for (CStyledButton* b : {m_okButton, m_cancelButton, m_browseButton, m_resetHistoryButton})
        b->ApplyButtonScheme();

    // With no history there is nothing to reset.
    if (!HistoryExists()) EnableControl(kIdcResetHistory, false);

    // Runs after the boxes are set, because it reads them. A record with multipleFolders 1 and
    // keepServerPhotos 0 therefore opens with "Nie kasuj zdjęć z serwera" checked and locked, and
    // OK stores 1 for it.
    ApplyOptionRules();
    return true;
}

void COptDlg::ApplyOptionRules() {
    if (IsChecked(kIdcMultiFolders) || IsChecked(kIdcOnlyNewer)) {
        SetChecked(kIdcKeepPhotos, true);
        EnableControl(kIdcKeepPhotos, false);
    } else {
        // Unlocking does not uncheck: the box keeps the tick the rule gave it, and the user's
        // earlier choice is not remembered.
        EnableControl(kIdcKeepPhotos, true);
    }
    EnableControl(kIdcNewerMonths, IsChecked(kIdcOnlyNewer));
}

void COptDlg::OnCommand(int id, CommandCode code) {
    // The rule goes first so that whatever the base class does with the command finds the options
    // already consistent.
    ApplyOptionRules();
    CTemplateDialog::OnCommand(id, code);
}

void COptDlg::OnBrowse() {
    const QString folder = ChooseFolder(this, QString::fromUtf8("Wybierz katalog ze zdjęciami"),
                                        ControlText(kIdcPhotoFolder));
    // An empty result keeps the folder shown. A new one changes only the field; the record takes
    // it in OnOK.
    if (!folder.isEmpty()) SetControlText(kIdcPhotoFolder, folder);
}

void COptDlg::OnResetHistory() {
    const MessageAnswer answer =
        ShowMessage(this, QString::fromUtf8("Czy na pewno chcesz usunąć historię wysyłania?"),
                    QString(), MessageIcon::None, MessageButtons::YesNo);
    if (answer != MessageAnswer::Yes) return;
    // The button is disabled only after a successful deletion, so after a failed one the user can
    // try again.
    if (DeleteHistory()) EnableControl(kIdcResetHistory, false);
}

// Takes UTF-8 text. It only shows the box; the caller must return by itself, or OnOK would go on
// to save.
void COptDlg::Refuse(const char* text) {
    ShowMessage(this, QString::fromUtf8(text), QString::fromUtf8(kCaptionError), MessageIcon::None,
                MessageButtons::Ok);
}

void COptDlg::OnOK() {
    // The default button latched as checked when clicked; draw it raised before any refusal.
    m_okButton->SetCheck(0);

    const QByteArray folder = ControlText(kIdcPhotoFolder).toUtf8();
    // The folder and the options go into the record before any check, because JudgePhotoFolder
    // reads them from there.
    SetTextField(m_settings.photoFolder, Utf8Prefix(folder.toStdString(), kPhotoFolderReadLimit));
    m_settings.searchSubfolders = IsChecked(kIdcSubfolders) ? 1 : 0;
    m_settings.keepServerPhotos = IsChecked(kIdcKeepPhotos) ? 1 : 0;
    m_settings.multipleFolders = IsChecked(kIdcMultiFolders) ? 1 : 0;
    m_settings.onlyNewer = IsChecked(kIdcOnlyNewer) ? 1 : 0;
    // A number left in the disabled field does not count: with the box off, "6" in the field is
    // still stored as 0.
    m_settings.newerMonths =
        m_settings.onlyNewer ? ParseNewerMonths(ControlText(kIdcNewerMonths).toStdString()) : 0;

    // A refusal or any answer but Yes leaves the dialog open before the account fields are read.
    // Each press of OK judges the folder afresh, so the question comes back if a later check
    // fails.
    switch (JudgePhotoFolder(m_settings)) {
        case PhotoFolderVerdict::kFine:
            break;
        case PhotoFolderVerdict::kRefused:
            Refuse(kBadPhotoFolderText);
            return;
        case PhotoFolderVerdict::kAsk:
            if (ShowMessage(this, QString::fromUtf8(kWholeDriveQuestion),
                            QString::fromUtf8(kCaptionWarning), MessageIcon::Information,
                            MessageButtons::YesNo) != MessageAnswer::Yes)
                return;
            break;
    }

    // The result is copied into a std::string because the converted text is a temporary that ends
    // with the return statement.
    auto read = [this](int id, std::size_t limit) {
        return std::string(Utf8Prefix(ControlText(id).toUtf8().toStdString(), limit));
    };
    SetTextField(m_settings.server, read(kIdcServer, kServerReadLimit));
    SetTextField(m_settings.login, read(kIdcLogin, kAccountReadLimit));
    SetTextField(m_settings.password, read(kIdcPassword, kAccountReadLimit));
    // Cut with the same limit as the password, so an overlong password and its equal repetition
    // still match.
    const std::string repetition = read(kIdcPasswordAgain, kAccountReadLimit);

    // LoginProblem and PasswordProblem return null when all is well, otherwise the text to show.
    if (const char* problem = LoginProblem(TextOf(m_settings.login))) {
        Refuse(problem);
        Control(kIdcLogin)->setFocus();
        return;
    }
    if (const char* problem = PasswordProblem(TextOf(m_settings.password), repetition)) {
        Refuse(problem);
        return;
    }
    std::string why;
    // The save step is optional, and calling an empty std::function would throw, hence the test
    // before the call. It comes after all the checks, so refused input is never handed to it.
    if (m_save && !m_save(m_settings, &why)) {
        // Closing would drop what the user typed without a word: they keep it and learn why.
        Refuse(("Nie udało się zapisać ustawień: " + why).c_str());
        return;
    }
    EndDialog(QDialog::Accepted);
}
