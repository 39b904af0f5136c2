// The main window in the cases that must not lose or hide anything: the last run's outcome,
// a certificate that does not verify, the confirmation's caption, a chooser that makes no
// folder, a settings save that fails and two offers files of one name.
#include <gtest/gtest.h>

#include "base/fingerprint.h"
#include "tests/support/system_features.h"
#include "tests/ui/export_dlg_fixture.h"

namespace {

// A suite of its own: gtest keeps one fixture class per suite, and each file has its own copy.
class ExportDlgSafetyTest : public ExportDlgTest {};

// Two runs, one after the other: the first, without a window, fails on a wrong password, and a
// window opened later must show that failure. Then an export from the window succeeds and must
// replace it in the same line.
TEST_F(ExportDlgSafetyTest, TheWindowShowsHowTheLastExportEnded) {
    SaveServerSettings("złe hasło");
    // The night's run from the command line.
    EXPECT_EQ(RunWithoutWindow().errors, static_cast<uint32_t>(ErrBadPassword));
    // The right password is saved only after the failed run. The window therefore opens with good
    // settings and can know of the failure only from what that run left behind.
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("p1.jpg", "p");
    Open();
    QLabel* line = m_dlg->ControlAs<QLabel>(kIdcLastRun);
    EXPECT_TRUE(line->isVisible());
    // Matches the shape of a date such as "05.03.2024 09:07", as the moment of the run is not
    // known beforehand.
    const QString date = QStringLiteral(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d)");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Ostatni eksport: ") + date +
                                   U(" — z błędami: Niepoprawne hasło\nKliknij"))
                    .match(line->toolTip())
                    .hasMatch())
        << line->toolTip().toStdString();

    m_chooser.answer = {QString::fromStdString(m_offers.Write("oferty.xml", "<oferty/>"))};
    QTest::mouseClick(Button(kIdcExport), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    // Keeps the event loop going a little longer, so that what the end of the run has queued is
    // handled before the checks.
    QTest::qWait(100);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Ostatni eksport: ") + date + U(" — bez błędów\n"))
            .match(line->toolTip())
            .hasMatch())
        << line->toolTip().toStdString();
    const std::string journal = m_data.Read("ovre.log");
    // "okno" marks the run as made from the window, so the entry of the earlier run, made as
    // "wiersz poleceń", cannot satisfy this.
    EXPECT_NE(journal.find(", okno: bez błędów\n   zdjęcia: wysłane 1,"), std::string::npos)
        << journal;
    EXPECT_EQ(journal.find(m_ftp.Password()), std::string::npos);
}

// A server whose certificate does not verify: the window asks, "Nie" the default answer.
TEST_F(ExportDlgSafetyTest, ACertificateThatDoesNotVerifyIsAskedAbout) {
    TestCertificates certificates;
    // This server speaks TLS and is separate from m_ftp, so SaveServerSettings, which writes the
    // address and login of m_ftp, cannot be used and the settings are filled in by hand.
    FtpServer server(FtpServerTls{certificates.SelfSignedCert(), certificates.SelfSignedKey()});
    ExportSettings s;
    SetDefaults(s);
    SetTextField(s.photoFolder, m_photos.Path().string());
    SetTextField(s.server, server.Address());
    SetTextField(s.login, server.User());
    SetTextField(s.password, server.Password());
    ASSERT_TRUE(SaveSettings(s));
    m_photos.Write("p1.jpg", "p");
    Open();
    m_chooser.answer = {QString::fromStdString(m_offers.Write("oferty.xml", "<oferty/>"))};
    // The answers in the order of the boxes: Yes to sending the files, No to the certificate, and
    // Ok to the report that follows.
    m_boxes.Script({MessageAnswer::Yes, MessageAnswer::No, MessageAnswer::Ok});
    QTest::mouseClick(Button(kIdcExport), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(100);
    ASSERT_EQ(m_boxes.shown.size(), 3u);
    EXPECT_EQ(m_boxes.shown[1].caption, U("Uwaga!!!"));
    EXPECT_EQ(m_boxes.shown[1].buttons, MessageButtons::YesNoDefaultNo);
    EXPECT_TRUE(m_boxes.shown[1].text.startsWith(
        U("Serwer ") + QString::fromStdString(server.Address()) +
        U(" przedstawił certyfikat, którego nie można potwierdzić:\n")))
        << m_boxes.shown[1].text.toStdString();
    // openssl computes the expected fingerprint from the certificate file, so the one shown to the
    // user is checked against another program's result.
    EXPECT_TRUE(m_boxes.shown[1].text.contains(QString::fromStdString(
        FingerprintLines(certificates.Fingerprint(certificates.SelfSignedCert())))));
    EXPECT_TRUE(m_boxes.shown[2].text.contains(
        U("* Nie udało się nawiązać bezpiecznego połączenia z serwerem (certyfikat serwera: "
          "wystawca nieznany lub certyfikat podpisany samodzielnie)\n")))
        << m_boxes.shown[2].text.toStdString();
    // After "Nie" not even a part of a file may have reached the server.
    EXPECT_TRUE(server.Files().empty());
    InternetSetFtpSecurity({});
}

TEST_F(ExportDlgSafetyTest, TheConfirmationHasAnEmptyCaption) {
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("p1.jpg", "p");
    const std::string offers = m_offers.Write("oferty.xml", "<oferty/>");
    Open();
    SetMessageBoxes(nullptr);  // Qt's own boxes
    // The titles start as "?", so an empty one at the end can only have come from the box.
    QString title = U("?"), windowTitle = U("?"), text;
    bool seen = false;
    OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        title = box->windowTitle();
        // The native window has a title of its own beside the widget's property; both have to be
        // empty for the user to see no caption.
        windowTitle = box->windowHandle() ? box->windowHandle()->title() : U("no window");
        seen = true;
        QTest::keyClick(box, Qt::Key_Escape);  // "Nie"
    });
    m_chooser.answer = {QString::fromStdString(offers)};
    m_dlg->OnExport();
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen; }, 20000));
    ASSERT_TRUE(WaitIdle());
    // The scripted boxes go back only when the run is idle, so that every box of this export was
    // Qt's own.
    SetMessageBoxes(&m_boxes);
    // Two files: the photo and the offers file.
    EXPECT_TRUE(text.startsWith(U("Do wysłania 2 plików ("))) << text.toStdString();
    EXPECT_EQ(title, QString());
    EXPECT_EQ(windowTitle, QString());
    EXPECT_TRUE(m_ftp.Files().empty());
}

// "Zmień" opens a chooser that only picks: no button or menu entry makes a new folder.
TEST_F(ExportDlgSafetyTest, TheFolderChooserCannotMakeAFolder) {
    COptDlg options;
    options.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&options));
    bool seen = false;
    // Has to be set up before the click below, which does not return until the chooser is closed.
    // The Escape at the end closes it.
    OnNextModal([&](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(chooser, nullptr);
        seen = true;
        // Looks for the button by Qt's object name and also by its words, in English or Polish, so
        // that a translated or differently named button is found too. One that is hidden or
        // disabled passes.
        for (auto* button : chooser->findChildren<QToolButton*>()) {
            SCOPED_TRACE(button->objectName().toStdString());
            const QAction* action = button->defaultAction();
            const QString tip = button->toolTip() + (action ? action->text() : QString());
            if (button->objectName() == U("newFolderButton") ||
                tip.contains(U("folder"), Qt::CaseInsensitive) ||
                tip.contains(U("katalog"), Qt::CaseInsensitive)) {
                EXPECT_FALSE(button->isVisible() && button->isEnabled()) << tip.toStdString();
            }
        }
        // The same command as an entry of the file list's context menu, found by the name Qt gives
        // it.
        for (QAction* action : chooser->findChildren<QAction*>(U("qt_new_folder_action")))
            EXPECT_FALSE(action->isVisible() && action->isEnabled());
        EXPECT_TRUE(chooser->testOption(QFileDialog::ReadOnly));
        QTest::keyClick(chooser, Qt::Key_Escape);
    });
    QTest::mouseClick(options.Control(kIdcBrowse), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(seen);
}

// A data folder the user may not write into: OK says why and the dialog keeps what was typed.
TEST_F(ExportDlgSafetyTest, ASettingsSaveThatFailsIsShownAndTheTypedValuesStay) {
    OVR_SKIP_WITHOUT(kPermissionBits);
    SaveServerSettings(m_ftp.Password());
    Open();
    // Without the write bit the saved settings can still be read, but no file can be created or
    // replaced in the folder.
    SetMode(m_data.Path(), 0555);
    bool stayedOpen = false;
    QString login, password, again;
    {
        // Root may write whatever the mode bits say, so the dialog is driven within this guard's
        // scope, which ends before the folder's mode is put back.
        ScopedNoPermissionOverride asAUser;
        OnNextModal([&](QWidget* modal) {
            auto* options = qobject_cast<COptDlg*>(modal);
            ASSERT_NE(options, nullptr);
            auto type = [&](int id, const char* text) {
                auto* edit = options->ControlAs<QLineEdit>(id);
                // keyClicks adds to what a field holds, so the loaded value is selected and
                // deleted first.
                edit->selectAll();
                QTest::keyClick(edit, Qt::Key_Delete);
                QTest::keyClicks(edit, U(text));
            };
            type(kIdcLogin, "nowy-login");
            type(kIdcPassword, "nowe-haslo");
            // The repeated password matches the first, so that OK gets as far as saving and it is
            // the save that fails.
            type(kIdcPasswordAgain, "nowe-haslo");
            QTest::mouseClick(options->Control(kIdOk), Qt::LeftButton, {}, QPoint(4, 4));
            // The state is copied here, while the dialog is still open after the failed OK. The
            // Escape then closes it, without which the click that opened it would not return.
            stayedOpen = options->isVisible();
            login = options->ControlAs<QLineEdit>(kIdcLogin)->text();
            password = options->ControlAs<QLineEdit>(kIdcPassword)->text();
            again = options->ControlAs<QLineEdit>(kIdcPasswordAgain)->text();
            QTest::keyClick(options, Qt::Key_Escape);
        });
        QTest::mouseClick(Button(kIdcOptions), Qt::LeftButton, {}, QPoint(4, 4));
    }
    // Gives the write permission back before any check can leave the test, as the temporary folder
    // has to be emptied at the end.
    SetMode(m_data.Path(), 0700);
    ASSERT_FALSE(m_boxes.shown.empty());
    EXPECT_EQ(m_boxes.shown.back().text,
              U("Nie udało się zapisać ustawień: ") +
                  QString::fromStdString(DataFilePath(kSettingsFileName) + ": brak uprawnień"));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(login, U("nowy-login"));
    EXPECT_EQ(password, U("nowe-haslo"));
    EXPECT_EQ(again, U("nowe-haslo"));
    ExportSettings saved;
    SetDefaults(saved);
    // Read back from disk: the failed save must have left the earlier settings whole, with the old
    // password.
    ASSERT_TRUE(LoadSettings(saved));
    EXPECT_EQ(TextOf(saved.password), m_ftp.Password());
}

TEST_F(ExportDlgSafetyTest, TwoOffersFilesOfOneNameAreRefusedWithAWarning) {
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("p1.jpg", "p");
    // Two subfolders, as one folder cannot hold two files of the same name; only the last part of
    // the paths is equal.
    const std::string a = m_offers.Write("a/oferty.xml", "<a/>");
    const std::string b = m_offers.Write("b/oferty.xml", "<b/>");
    Open();
    m_chooser.answer = {QString::fromStdString(a), QString::fromStdString(b)};
    m_dlg->OnExport();
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(100);
    ASSERT_EQ(m_boxes.shown.size(), 1u);  // no confirmation, no report
    EXPECT_EQ(m_boxes.shown[0].caption, U("Uwaga!!!"));
    EXPECT_EQ(m_boxes.shown[0].text, U("Wybrane pliki z ofertami mają tę samą nazwę: oferty.xml.\n"
                                       "Na serwerze może być tylko jeden z nich."));
    EXPECT_TRUE(m_ftp.Files().empty());
    // No command at all, not even a login: the names are compared before the server is contacted.
    EXPECT_TRUE(m_ftp.Commands().empty());
    ExpectLook(false, "Eksportuj", true);
}

}  // namespace
