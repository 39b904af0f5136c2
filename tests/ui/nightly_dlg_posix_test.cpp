// "Eksport automatyczny...": the office switches the nightly export on and off in a dialog, with
// the hour and the offers file, and sees when it runs next. Driven as a user would, against
// systemd's real systemctl for a user made up for the test (see tests/support/user_session.h).
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>

#include "tests/support/user_session.h"
#include "tests/ui/export_dlg_fixture.h"
#include "ui/nightly_dlg.h"

namespace {

class NightlyDlgTest : public ExportDlgTest {
  protected:
    void SetUp() override {
        ExportDlgTest::SetUp();
        if (SystemdUnitsOfThisBuild().empty() || !RunProgram({"systemctl", "--version"}).started)
            GTEST_SKIP() << "no systemctl or no units";
    }
    static void Type(CNightlyDlg& dlg, int id, const QString& text) {
        auto* edit = dlg.ControlAs<QLineEdit>(id);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    static void Click(CNightlyDlg& dlg, int id) {
        QTest::mouseClick(dlg.Control(id), Qt::LeftButton, {}, QPoint(4, 4));
    }
};

TEST_F(NightlyDlgTest, TheNightlyExportIsSwitchedOnAndOffInTheDialog) {
    UserSession user(SystemdUnitsOfThisBuild(), true);
    const QString offers = QString::fromStdString(user.Home().Write("oferty/biuro.xml", "<o/>"));
    {
        CNightlyDlg dlg;
        dlg.show();
        EXPECT_FALSE(dlg.IsChecked(kIdcNightlyOn));
        EXPECT_FALSE(dlg.Control(kIdcNightlyHour)->isEnabled());
        EXPECT_EQ(dlg.ControlText(kIdcNightlyNext), U("Eksport automatyczny jest wyłączony."));
        EXPECT_EQ(dlg.ControlText(kIdcNightlyLast), U("Nie było jeszcze eksportu bez okna."));
        Click(dlg, kIdcNightlyOn);
        ASSERT_TRUE(dlg.Control(kIdcNightlyHour)->isEnabled());
        Type(dlg, kIdcNightlyHour, U("4:75"));
        EXPECT_EQ(dlg.ControlText(kIdcNightlyNext), U("Podaj godzinę w postaci GG:MM, np. 02:30."));
        // A wrong hour: told, and nothing changes.
        Click(dlg, kIdOk);
        ASSERT_FALSE(m_boxes.shown.empty());
        EXPECT_EQ(m_boxes.shown.back().text, U("Podaj godzinę w postaci GG:MM, np. 02:30."));
        EXPECT_EQ(m_boxes.shown.back().caption, U("Uwaga!!!"));  // as the dialog's other boxes
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(UserSession::TimerState(), "disabled");

        Type(dlg, kIdcNightlyHour, U("04.15"));  // as an office writes an hour
        EXPECT_TRUE(dlg.ControlText(kIdcNightlyNext).startsWith(U("Pierwszy eksport: ")));
        EXPECT_TRUE(dlg.ControlText(kIdcNightlyNext).endsWith(U(" między 04:15 a 04:45")));
        m_chooser.answer = {offers};
        Click(dlg, kIdcNightlyBrowse);
        EXPECT_EQ(dlg.ControlText(kIdcNightlyOffers), offers);
        const std::size_t boxes = m_boxes.shown.size();
        Click(dlg, kIdOk);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(m_boxes.shown.size(), boxes);  // nothing to tell
    }
    EXPECT_EQ(UserSession::TimerState(), "enabled");
    // It runs also after the office has logged out.
    EXPECT_TRUE(user.Lingers());
    EXPECT_NE(user.Home().Read(".config/ovr-eksport/nightly.env").find(offers.toStdString()),
              std::string::npos);
    {
        CNightlyDlg dlg;
        dlg.show();
        EXPECT_TRUE(dlg.IsChecked(kIdcNightlyOn));
        EXPECT_EQ(dlg.ControlText(kIdcNightlyHour), U("04:15"));
        EXPECT_EQ(dlg.ControlText(kIdcNightlyOffers), offers);
        EXPECT_TRUE(dlg.ControlText(kIdcNightlyNext).startsWith(U("Następny eksport: ")));
        Click(dlg, kIdcNightlyOn);
        EXPECT_EQ(dlg.ControlText(kIdcNightlyNext), U("Eksport automatyczny jest wyłączony."));
        QTest::keyClick(&dlg, Qt::Key_Return);
        EXPECT_FALSE(dlg.isVisible());
    }
    EXPECT_EQ(UserSession::TimerState(), "disabled");
}

// Where the machine will not let the user linger, the export is still switched on, and the
// office learns it runs only while someone is logged in, and what to ask the administrator.
TEST_F(NightlyDlgTest, WhereLingeringIsRefusedTheOfficeIsToldWhatToAsk) {
    UserSession user(SystemdUnitsOfThisBuild(), true);
    user.RefuseLingering();
    const QString offers = QString::fromStdString(user.Home().Write("oferty/biuro.xml", "<o/>"));
    CNightlyDlg dlg;
    dlg.show();
    Click(dlg, kIdcNightlyOn);
    Type(dlg, kIdcNightlyOffers, offers);
    Click(dlg, kIdOk);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(UserSession::TimerState(), "enabled");
    EXPECT_FALSE(user.Lingers());
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    const QString text = m_boxes.shown.back().text;
    EXPECT_TRUE(text.contains(U("ruszy tylko wtedy, gdy ktoś jest zalogowany")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(U("poproś administratora"))) << text.toStdString();
    EXPECT_TRUE(text.contains(U("loginctl enable-linger "))) << text.toStdString();
    EXPECT_EQ(m_boxes.shown.back().caption, U("Uwaga!!!"));
}

// The offers file offered is the one last exported, never the service's old default; a path
// that is not absolute is refused, as the nightly run would look for it in another folder.
TEST_F(NightlyDlgTest, TheLastExportedFileIsOfferedAndOnlyAnAbsolutePathIsTaken) {
    UserSession user(SystemdUnitsOfThisBuild(), true);
    user.Home().Write("oferty/oferty.xml", "<stare/>");  // the service's default, long unused
    {
        CNightlyDlg dlg;
        dlg.show();
        EXPECT_EQ(dlg.ControlText(kIdcNightlyOffers), U(""));  // nothing exported yet
    }
    SaveServerSettings(m_ftp.Password());
    const std::string sent = m_offers.Write("biuro.xml", "<oferty/>");
    ExportRequest window;
    window.face = "okno";
    ASSERT_TRUE(LoadSettings(window.settings));
    window.offers = {sent};
    ExportProgress unseen;
    WindowStatus status(unseen);
    ASSERT_EQ(RunExport(window, status).offersSent, std::vector<std::string>{sent});

    CNightlyDlg dlg;
    dlg.show();
    EXPECT_EQ(dlg.ControlText(kIdcNightlyOffers), U(sent.c_str()));
    Click(dlg, kIdcNightlyOn);
    const QDir before = QDir::current();
    QDir::setCurrent(QString::fromStdString(m_offers.Path().string()));
    Type(dlg, kIdcNightlyOffers, U("biuro.xml"));  // a file that exists here
    Click(dlg, kIdOk);
    QDir::setCurrent(before.absolutePath());
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_FALSE(m_boxes.shown.empty());
    EXPECT_TRUE(m_boxes.shown.back().text.contains(U("to nie jest pełna ścieżka pliku")))
        << m_boxes.shown.back().text.toStdString();
    EXPECT_EQ(UserSession::TimerState(), "disabled");
    Type(dlg, kIdcNightlyOffers, U(sent.c_str()));
    Click(dlg, kIdOk);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(UserSession::TimerState(), "enabled");
    EXPECT_NE(user.Home().Read(".config/ovr-eksport/nightly.env").find(sent), std::string::npos);
}

TEST_F(NightlyDlgTest, TheLastRunWithoutTheWindowIsShown) {
    UserSession user(SystemdUnitsOfThisBuild(), true);
    SaveServerSettings("złe hasło");
    RunWithoutWindow();
    CNightlyDlg dlg;
    dlg.show();
    EXPECT_TRUE(dlg.ControlText(kIdcNightlyLast).startsWith(U("Ostatni eksport bez okna: ")));
    EXPECT_TRUE(dlg.ControlText(kIdcNightlyLast).endsWith(U(" — z błędami: Niepoprawne hasło")));
}

// No user manager runs here: the dialog says why and nothing can be set.
TEST_F(NightlyDlgTest, WithoutAUserManagerTheDialogSaysWhyAndChangesNothing) {
    UserSession user(SystemdUnitsOfThisBuild(), false);
    CNightlyDlg dlg;
    dlg.show();
    EXPECT_TRUE(dlg.ControlText(kIdcNightlyNote).contains(U("nie działają")))
        << dlg.ControlText(kIdcNightlyNote).toStdString();
    // In an office's words: whom to ask, not how to write a crontab.
    EXPECT_TRUE(dlg.ControlText(kIdcNightlyNote).contains(U("Poproś administratora")));
    EXPECT_FALSE(dlg.ControlText(kIdcNightlyNote).contains(U("cron")));
    for (int id : {int{kIdcNightlyOn}, int{kIdcNightlyHour}, int{kIdOk}})
        EXPECT_FALSE(dlg.Control(id)->isEnabled()) << id;
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(std::filesystem::exists(user.Config("systemd")));
}

// A picture for a person to look at (set OVR_PNG_DIR): the dialog with the export switched on.
TEST_F(NightlyDlgTest, RenderWhenAsked) {
    const QString dir = qEnvironmentVariable("OVR_PNG_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "OVR_PNG_DIR not set";
    QDir().mkpath(dir);
    UserSession user(SystemdUnitsOfThisBuild(), true);
    NightlyPlan plan;
    plan.enabled = true;
    plan.offersFile = user.Home().Write("Tralen 5/eksport/oferty.xml", "<o/>");
    ASSERT_EQ(WriteNightlySchedule(plan), "");
    CNightlyDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_TRUE(dlg.grab().save(dir + "/nightly.png"));
    UserSession noManager(SystemdUnitsOfThisBuild(), false);
    CNightlyDlg refused;
    refused.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&refused));
    EXPECT_TRUE(refused.grab().save(dir + "/nightly-unavailable.png"));
}

}  // namespace
