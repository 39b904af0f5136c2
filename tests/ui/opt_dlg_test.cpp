// The options dialog: opening, the option rule, "Zmień", the history reset and the checks of OK.
#include "ui/opt_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <functional>
#include <string>

#include "export/history.h"
#include "settings/text_field.h"
#include "start/data_folder.h"
#include "store/data_file.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/ui_test_support.h"
#include "ui/styled_button.h"

namespace {

// Drives the options dialog with clicks and keystrokes and checks what it shows, what it asks and
// what it stores. The fixture points the program at a temporary data folder and fills `settings`
// with defaults. A test changes `settings` first and then calls Open(), which copies the record
// into a new dialog, so later changes to `settings` do not reach that dialog. Results are read
// back from the dialog's own Settings(), from the list of shown boxes and from the history file.
// The table tests open a new dialog for each row and clear the box list where they compare it.
const char kBadFolder[] = "Niepoprawny katalog ze zdjęciami!";
const char kWholeDrive[] =
    "Wybranie całego dysku jako katalogu\nmoże spowodować niestabilność programu!\n"
    "Czy to na pewno dobry wybór?";
const char kShortPassword[] = "Za krótkie hasło!";
const char kDifferentPasswords[] = "Hasła są różne!";
const char kResetQuestion[] = "Czy na pewno chcesz usunąć historię wysyłania?";

QString U(const char* s) { return QString::fromUtf8(s); }

// A data folder of its own, the boxes and the folder chooser scripted, and one dialog.
class OptDlgTest : public ::testing::Test {
  protected:
    // The data folder is set for the whole process, so the one in use before is remembered for
    // TearDown().
    void SetUp() override {
        m_savedFolder = DataFolder();
        SetDataFolder(m_dir.Path().string(), false);
        SetDefaults(settings);
    }
    // Destroys the dialog while the temporary folder is still the data folder, and puts the former
    // one back before m_dir, a member, is destroyed.
    void TearDown() override {
        m_dlg.reset();
        SetDataFolder(m_savedFolder, false);
    }

    // Four zero bytes do as content: the tests here ask only whether the file exists.
    void WriteHistory() { m_dir.Write(kHistoryFileName, std::string(4, '\0')); }
    bool HistoryFileThere() const {
        return std::filesystem::exists(m_dir.Path() / kHistoryFileName);
    }

    // Opens the dialog on a copy of `settings`, as the main window does.
    COptDlg& Open() {
        // The new dialog is built before the assignment destroys the former one, so control
        // pointers taken earlier do not survive a second Open().
        m_dlg = std::make_unique<COptDlg>();
        CopySettings(m_dlg->Settings(), settings);
        m_dlg->show();
        // Keystrokes and the focus check need an active window. EXPECT, not ASSERT, as ASSERT's
        // bare return does not compile in a function with a result.
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
        return *m_dlg;
    }

    COptDlg& Dlg() { return *m_dlg; }
    QLineEdit* Edit(int id) { return m_dlg->ControlAs<QLineEdit>(id); }
    QCheckBox* Check(int id) { return m_dlg->ControlAs<QCheckBox>(id); }
    // Clicks near the top-left corner: a check box reacts on its mark and label, and the centre of
    // a wide one can lie beyond them.
    void Click(int id) { QTest::mouseClick(m_dlg->Control(id), Qt::LeftButton, {}, QPoint(4, 4)); }
    // Types `text` into edit `id`, replacing what it held; text beyond ASCII is inserted whole.
    void Type(int id, const QString& text) {
        // Clearing first makes an empty `text` leave the field empty.
        Edit(id)->clear();
        // Keystrokes reach the edit one by one, so a refused character is dropped alone and
        // "2a0x0" leaves 200. keyClicks() turns characters into Latin-1 first, which has no ą,
        // hence the other way for such text.
        bool ascii = true;
        for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(Edit(id), text);
        else
            Edit(id)->insert(text);
    }
    // Both parts count: a refused OK leaves the dialog visible, a cancelled dialog is hidden with
    // Rejected.
    bool Accepted() const { return !m_dlg->isVisible() && m_dlg->result() == QDialog::Accepted; }
    std::vector<QString> Texts() const {
        std::vector<QString> texts;
        for (const auto& s : boxes.shown) texts.push_back(s.text);
        return texts;
    }

    ExportSettings settings;
    ScriptedMessageBoxes boxes;
    ScriptedFolderChooser chooser;

  private:
    TempDir m_dir;
    std::string m_savedFolder;
    std::unique_ptr<COptDlg> m_dlg;
};

TEST_F(OptDlgTest, OpeningShowsTheRecord) {
    struct Row {
        const char* name;
        bool onlyNewer;
        int8_t months;
        // A blank field stands for 0 months, as the first row has it.
        QString monthsText;
        bool monthsEnabled;
    };
    const Row rows[] = {
        {"only newer off", false, 0, "", false},
        {"only newer on", true, 6, "6", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetDefaults(settings);
        SetTextField(settings.photoFolder, "/dom/zdjęcia");
        SetTextField(settings.login, "agencja");
        SetTextField(settings.password, "tajne");
        settings.onlyNewer = row.onlyNewer;
        settings.newerMonths = row.months;
        COptDlg& dlg = Open();
        EXPECT_EQ(Edit(kIdcPhotoFolder)->text(), U("/dom/zdjęcia"));
        EXPECT_EQ(Edit(kIdcServer)->text(), U(DefaultServer()));
        EXPECT_EQ(Edit(kIdcLogin)->text(), U("agencja"));
        EXPECT_EQ(Edit(kIdcPassword)->text(), U("tajne"));
        EXPECT_EQ(Edit(kIdcPasswordAgain)->text(), U("tajne"));
        EXPECT_TRUE(Check(kIdcSubfolders)->isChecked());
        EXPECT_EQ(Check(kIdcOnlyNewer)->isChecked(), row.onlyNewer);
        EXPECT_EQ(Check(kIdcKeepPhotos)->isChecked(), row.onlyNewer) << "the option rule";
        EXPECT_EQ(Check(kIdcKeepPhotos)->isEnabled(), !row.onlyNewer);
        EXPECT_EQ(Edit(kIdcNewerMonths)->text(), row.monthsText);
        EXPECT_EQ(Edit(kIdcNewerMonths)->isEnabled(), row.monthsEnabled);
        EXPECT_FALSE(dlg.Control(kIdcResetHistory)->isEnabled()) << "no history file";
        EXPECT_EQ(QApplication::focusWidget(), dlg.Control(kIdcSubfolders));
        EXPECT_EQ(dlg.OkButton()->BackgroundOut(), QColor(160, 200, 130)) << "scheme applied";

        // Colours: white only where typing goes in.
        const QImage img = dlg.grab().toImage();
        // Samples 3 pixels left of the right edge at mid-height, past the short texts and inside
        // the border: a control at x 10, 100 wide, has right() 109 and is read at 106. Image and
        // geometry agree only at one device pixel per pixel.
        auto inside = [&](int id) {
            const QRect g = dlg.Control(id)->geometry();
            return img.pixelColor(g.right() - 3, g.center().y());
        };
        EXPECT_COLOUR(img.pixelColor(2, 2), kDialogBackground);
        EXPECT_COLOUR(inside(kIdcLogin), kInputBackground);
        EXPECT_COLOUR(inside(kIdcPassword), kInputBackground);
        EXPECT_COLOUR(inside(kIdcPhotoFolder), kDialogBackground);
        EXPECT_COLOUR(inside(kIdcServer), kDialogBackground);
        EXPECT_COLOUR(inside(kIdcNewerMonths),
                      row.monthsEnabled ? kInputBackground : kDialogBackground);
    }
}

TEST_F(OptDlgTest, ResetButtonEnabledWhenHistoryExists) {
    WriteHistory();
    COptDlg& dlg = Open();
    EXPECT_TRUE(dlg.Control(kIdcResetHistory)->isEnabled());
}

TEST_F(OptDlgTest, TemplateLayoutAndTabOrder) {
    COptDlg& dlg = Open();
    const DialogBaseUnits u = dlg.BaseUnits();
    // Size alone is compared, as the window system decides where the window stands.
    EXPECT_EQ(dlg.size(), DialogUnitsToPixels(u, 0, 0, 310, 239).size());
    for (const ControlTemplate& c : OptDlgTemplate().controls) {
        // Controls without an id of their own cannot be looked up by id.
        if (c.id == kNoControlId) continue;
        SCOPED_TRACE(c.id);
        EXPECT_EQ(dlg.Control(c.id)->geometry(), DialogUnitsToPixels(u, c.x, c.y, c.w, c.h));
        EXPECT_EQ(dlg.Control(c.id)->objectName(), QString::number(c.id));
    }
    std::vector<int> order;
    QWidget* w = dlg.Control(kIdcSubfolders);
    // The focus chain is a ring, so the walk ends when it meets its start again; a plain while
    // would stop before the first step.
    do {
        // Child widgets without a name are left out. Whether a control is enabled is not asked:
        // the months edit, 1014, is in the list though disabled.
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty())
            order.push_back(w->objectName().toInt());
        w = w->nextInFocusChain();
    } while (w != dlg.Control(kIdcSubfolders));
    EXPECT_EQ(order, (std::vector<int>{1004, 1010, 1008, 1005, 1006, 1007, 2, 1, 1009, 1017, 1011,
                                       1012, 1013, 1014}));
}

TEST_F(OptDlgTest, OptionRuleOnClicks) {
    COptDlg& dlg = Open();
    // Two options lock "keep photos": "only newer" and "several folders". Releasing one while the
    // other is on leaves it locked; releasing both unlocks it but leaves it checked.
    Click(kIdcOnlyNewer);
    EXPECT_TRUE(Check(kIdcKeepPhotos)->isChecked());
    EXPECT_FALSE(Check(kIdcKeepPhotos)->isEnabled());
    EXPECT_TRUE(Edit(kIdcNewerMonths)->isEnabled());
    Click(kIdcMultiFolders);
    Click(kIdcOnlyNewer);
    EXPECT_FALSE(Check(kIdcKeepPhotos)->isEnabled()) << "several folders still chosen";
    EXPECT_FALSE(Edit(kIdcNewerMonths)->isEnabled());
    Click(kIdcMultiFolders);
    EXPECT_TRUE(Check(kIdcKeepPhotos)->isEnabled());
    EXPECT_TRUE(Check(kIdcKeepPhotos)->isChecked()) << "left checked";
    // The rule runs before any command, also an edit's: a check set behind its back counts
    // at the next keystroke.
    dlg.SetChecked(kIdcMultiFolders, true);
    // SetChecked() sends no command, so the rule has not run yet.
    EXPECT_TRUE(Check(kIdcKeepPhotos)->isEnabled());
    QTest::keyClicks(Edit(kIdcLogin), "x");
    EXPECT_FALSE(Check(kIdcKeepPhotos)->isEnabled());
}

TEST_F(OptDlgTest, ConfirmChecks) {
    const std::string longPassword(70, 'p');
    // 'a' then 40 two-byte letters: 62 bytes would split one, so 61 are kept.
    std::string polishPassword = "a";
    // 81 bytes in all; the 61 kept are the a and 30 whole letters, 1 + 30 * 2.
    for (int i = 0; i < 40; ++i) polishPassword += "ą";

    struct Row {
        const char* name;
        const char* folder;
        bool subfolders;
        std::string password, repetition;
        // Only questions use up an answer: the row with a whole drive and an empty password shows
        // two boxes but scripts one.
        std::vector<MessageAnswer> answers;
        std::vector<const char*> texts;  // boxes shown, in order
        bool accepted;
        std::string stored;  // password stored when accepted
    };
    // The folder is checked before the password. "/" with subfolders is refused outright, without
    // them it is a question, and No there ends the attempt with no second box. Three characters
    // are the shortest password taken, so ab fails, and the repetition is compared by case: Tajne1
    // is not tajne1.
    const Row rows[] = {
        {"default folder with subfolders", "/", true, "", "", {}, {kBadFolder}, false, ""},
        {"no folder yet (the first start)", "", true, "abc", "abc", {}, {kBadFolder}, false, ""},
        {"whole drive, yes, empty password",
         "/",
         false,
         "",
         "",
         {MessageAnswer::Yes},
         {kWholeDrive, kShortPassword},
         false,
         ""},
        {"whole drive, no",
         "/",
         false,
         "abc",
         "abc",
         {MessageAnswer::No},
         {kWholeDrive},
         false,
         ""},
        {"whole drive, yes, good password",
         "/",
         false,
         "abc",
         "abc",
         {MessageAnswer::Yes},
         {kWholeDrive},
         true,
         "abc"},
        {"empty folder", "", true, "abc", "abc", {}, {kBadFolder}, false, ""},
        {"four-character folder", "/abc", true, "abc", "abc", {}, {}, true, "abc"},
        {"two-character password", "/abc", true, "ab", "ab", {}, {kShortPassword}, false, ""},
        {"three-character password", "/abc", true, "abc", "abc", {}, {}, true, "abc"},
        {"passwords differ in case",
         "/abc",
         true,
         "Tajne1",
         "tajne1",
         {},
         {kDifferentPasswords},
         false,
         ""},
        {"70-character password",
         "/abc",
         true,
         longPassword,
         longPassword,
         {},
         {},
         true,
         longPassword.substr(0, 62)},
        {"Polish password cut at a character",
         "/abc",
         true,
         polishPassword,
         polishPassword,
         {},
         {},
         true,
         polishPassword.substr(0, 61)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.shown.clear();
        boxes.Script(row.answers);
        // Defaults anew for each row; the default login stays and passes, as some rows are
        // accepted with it.
        SetDefaults(settings);
        SetTextField(settings.photoFolder, row.folder);
        settings.searchSubfolders = row.subfolders;
        Open();
        Type(kIdcPassword, QString::fromStdString(row.password));
        Type(kIdcPasswordAgain, QString::fromStdString(row.repetition));
        Click(kIdOk);
        std::vector<QString> expected;
        for (const char* t : row.texts) expected.push_back(U(t));
        EXPECT_EQ(Texts(), expected);
        for (const auto& shown : boxes.shown) {
            SCOPED_TRACE(shown.text.toStdString());
            // The whole-drive box is the one question here; the others are plain refusals with
            // just an OK button.
            const bool question = shown.text == U(kWholeDrive);
            EXPECT_EQ(shown.caption, U(question ? "Uwaga!!!" : "Błąd!!!"));
            EXPECT_EQ(shown.icon, question ? MessageIcon::Information : MessageIcon::None);
            EXPECT_EQ(shown.buttons, question ? MessageButtons::YesNo : MessageButtons::Ok);
        }
        EXPECT_EQ(Accepted(), row.accepted);
        // A click latches this button in its pressed state, so the dialog has to clear it when it
        // refuses and stays open.
        EXPECT_EQ(Dlg().OkButton()->GetCheck(), 0) << "OK drawn raised again";
        if (row.accepted) {
            EXPECT_EQ(TextOf(Dlg().Settings().password), row.stored);
        }
    }
}

// What no server can take is refused before the dialog closes: an empty login, and a control
// character pasted into the login or the password.
TEST_F(OptDlgTest, ALoginOrPasswordNoServerTakesIsRefused) {
    const struct {
        const char* login;
        const char* password;
        const char* text;
    } rows[] = {
        {"", "abc", "Podaj login!"},
        {"biu\tro", "abc", "Login zawiera znak sterujący (np. tabulator albo znak końca wiersza)!"},
        {"biuro", "ab\rc", "Hasło zawiera znak sterujący (np. tabulator albo znak końca wiersza)!"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        boxes.shown.clear();
        SetDefaults(settings);
        SetTextField(settings.photoFolder, "/abc");
        Open();
        // As pasted: a typed tab would move the focus.
        Edit(kIdcLogin)->setText(U(row.login));
        Edit(kIdcPassword)->setText(U(row.password));
        Edit(kIdcPasswordAgain)->setText(U(row.password));
        Click(kIdOk);
        // Exactly one box: the password is repeated alike and long enough, so the rule named in
        // the text is the only one broken.
        EXPECT_EQ(Texts(), std::vector<QString>{U(row.text)});
        EXPECT_FALSE(Accepted());
    }
}

TEST_F(OptDlgTest, MonthCountStored) {
    struct Row {
        const char* name;
        bool clickOnlyNewer;
        const char* typed;  // typed into 1014 while it is enabled
        // Held in eight signed bits: larger numbers are cut to 127 rather than wrapped, where 200
        // would read -56. The long row of nines does not even fit 64 bits and still gives 127; a
        // blank field gives 0.
        int8_t stored;
    };
    const Row rows[] = {
        {"six", true, "6", 6},
        {"largest that fits", true, "127", 127},
        {"200 is clamped", true, "200", 127},
        {"letters are refused as typed", true, "2a0x0", 127},
        {"huge is clamped", true, "99999999999999999999999", 127},
        {"empty", true, "", 0},
        {"option off", false, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetDefaults(settings);
        SetTextField(settings.photoFolder, "/dom/zdjecia");
        SetTextField(settings.password, "tajne");
        Open();
        if (row.clickOnlyNewer) {
            Click(kIdcOnlyNewer);
            // Works only after the click above, which enables the edit; a disabled one takes no
            // keystrokes.
            Type(kIdcNewerMonths, U(row.typed));
        }
        Click(kIdOk);
        ASSERT_TRUE(Accepted());
        EXPECT_EQ(Dlg().Settings().onlyNewer, row.clickOnlyNewer ? 1 : 0);
        EXPECT_EQ(Dlg().Settings().newerMonths, row.stored);
    }
}

TEST_F(OptDlgTest, MonthCountIgnoredWhenOptionOff) {
    SetTextField(settings.photoFolder, "/dom/zdjecia");
    SetTextField(settings.password, "tajne");
    Open();
    // Goes past the disabled state, so a 9 stands in the field; OK stores 0 because the option is
    // off.
    Dlg().SetControlText(kIdcNewerMonths, "9");
    Click(kIdOk);
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(Dlg().Settings().newerMonths, 0);
}

TEST_F(OptDlgTest, RefusedThenCorrectedStoresCorrectedValues) {
    SetTextField(settings.photoFolder, "/dom/zdjecia");
    SetTextField(settings.login, "stary");
    Open();
    Type(kIdcLogin, "pierwszy");
    Type(kIdcPassword, "haslo1");
    Type(kIdcPasswordAgain, "haslo2");
    Click(kIdOk);
    ASSERT_EQ(Texts(), std::vector<QString>{U(kDifferentPasswords)});
    EXPECT_TRUE(Dlg().isVisible()) << "stays open";
    EXPECT_EQ(Edit(kIdcPasswordAgain)->text(), "haslo2") << "input kept";
    // The first, refused OK must leave nothing behind: the login typed after it, not pierwszy or
    // the record's stary, has to be stored.
    Type(kIdcLogin, "drugi");
    Type(kIdcPasswordAgain, "haslo1");
    Click(kIdcSubfolders);
    Click(kIdOk);
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(TextOf(Dlg().Settings().login), "drugi");
    EXPECT_EQ(TextOf(Dlg().Settings().password), "haslo1");
    EXPECT_EQ(Dlg().Settings().searchSubfolders, 0u);
}

TEST_F(OptDlgTest, BrowseFillsTheFolderOnly) {
    SetTextField(settings.photoFolder, "/stary");
    Open();
    chooser.answer = "/dom/nowe zdjęcia";
    Click(kIdcBrowse);
    ASSERT_EQ(chooser.titles, std::vector<QString>{U("Wybierz katalog ze zdjęciami")});
    EXPECT_EQ(Edit(kIdcPhotoFolder)->text(), U("/dom/nowe zdjęcia"));
    EXPECT_EQ(TextOf(Dlg().Settings().photoFolder), "/stary") << "record untouched before OK";
    chooser.answer.clear();  // cancelled
    Click(kIdcBrowse);
    EXPECT_EQ(Edit(kIdcPhotoFolder)->text(), U("/dom/nowe zdjęcia"));
}

TEST_F(OptDlgTest, ResetHistory) {
    struct Row {
        const char* name;
        MessageAnswer answer;
        bool deleted;
    };
    const Row rows[] = {
        {"yes deletes, and Anuluj does not bring it back", MessageAnswer::Yes, true},
        {"no keeps it", MessageAnswer::No, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.shown.clear();
        boxes.Script({row.answer});
        // Written anew for each row, as the first one deletes it.
        WriteHistory();
        Open();
        Click(kIdcResetHistory);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, U(kResetQuestion));
        EXPECT_EQ(boxes.shown[0].caption, U(kApplicationTitle));
        EXPECT_EQ(boxes.shown[0].icon, MessageIcon::None);
        EXPECT_EQ(boxes.shown[0].buttons, MessageButtons::YesNo);
        // The file goes at once, not at OK: the button is disabled along with it, and the cancel
        // that follows cannot bring it back.
        EXPECT_EQ(Dlg().Control(kIdcResetHistory)->isEnabled(), !row.deleted);
        Click(kIdCancel);
        EXPECT_FALSE(Dlg().isVisible());
        EXPECT_EQ(Dlg().result(), QDialog::Rejected);
        EXPECT_EQ(HistoryFileThere(), !row.deleted);
    }
}

TEST_F(OptDlgTest, EscapeCancels) {
    Open();
    QTest::keyClick(&Dlg(), Qt::Key_Escape);
    EXPECT_FALSE(Dlg().isVisible());
    EXPECT_EQ(Dlg().result(), QDialog::Rejected);
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
