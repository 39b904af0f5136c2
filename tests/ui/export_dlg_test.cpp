// The main window: the settings loop of the start, the offers folder rule, whole exports
// driven as a user would against a real FTP server, cancel and the closing report.
#include "ui/export_dlg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "app/data_folder.h"
#include "app/export_app.h"
#include "export/export_run.h"
#include "export/export_state.h"
#include "export/history.h"
#include "export/status_texts.h"
#include "net/inet.h"
#include "settings/settings_file.h"
#include "settings/text_field.h"
#include "store/data_file.h"
#include "store/data_lock.h"
#include "tests/support/file_access.h"
#include "tests/support/ftp_fixture.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"
#include "tests/ui/ui_test_support.h"
#include "ui/offers_chooser.h"
#include "ui/opt_dlg.h"
#include "ui/styled_button.h"

namespace fs = std::filesystem;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

const char kCancelQuestion[] =
    "Informacja: Anulowanie eksportu nie usuwa wysłanych plików,\n"
    "a jedynie plik, którego wysyłanie nie zostało ukończone.\n"
    "Możesz później kontynuować eksport plików od miejsca, w którym\n"
    "został on przerwany.\n\nCzy na pewno chcesz anulować eksport?";

// Runs `action` on the next modal dialog or pop-up menu that opens (the options dialog, say).
void OnNextModal(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget* modal = QApplication::activePopupWidget();
        if (!modal) modal = QApplication::activeModalWidget();
        if (!modal) return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

TEST(OffersFolderOf, OneFileGivesItsFolderSeveralTheFolderAboveTheirs) {
    struct Case {
        std::vector<std::string> picked;
        std::string folder;
    } cases[] = {
        {{"/Oferty/oferty.xml"}, "/Oferty/"},
        {{"/Oferty/Dzis/a.txt", "/Oferty/Dzis/b.xml"}, "/Oferty/"},
        {{"/oferty.xml"}, "/"},
        {{"/a.txt", "/b.txt"}, "/"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(OffersFolderOf(c.picked), c.folder);
    }
}

class ExportDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetDataFolder(m_data.Path().string(), false);
        CancelRequested = 0;
        ExportErrors = 0;
        ASSERT_TRUE(StartNetworkForTests());
    }
    void TearDown() override {
        m_dlg.reset();
        InternetGlobalCleanup();
        SetDataFolder(".", false);
    }

    // Settings that reach the test server, saved as the options dialog would.
    void SaveServerSettings(const std::string& password) {
        ExportSettings s;
        SetDefaults(s);
        SetTextField(s.photoFolder, m_photos.Path().string());
        SetTextField(s.server, m_ftp.Address());
        SetTextField(s.login, m_ftp.User());
        SetTextField(s.password, password);
        ASSERT_TRUE(SaveSettings(s));
    }

    // A window with the settings loaded, shown and idle.
    CExportDlg& Open() {
        m_dlg = std::make_unique<CExportDlg>();
        EXPECT_TRUE(m_dlg->EnsureSettings());
        m_dlg->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
        return *m_dlg;
    }
    bool WaitIdle(int ms = 20000) {
        return QTest::qWaitFor([&] { return !m_dlg->Running(); }, ms);
    }
    QString Status() const { return m_dlg->ControlAs<QLabel>(kIdcStatus)->text(); }
    CStyledButton* Button(int id) const { return m_dlg->ControlAs<CStyledButton>(id); }
    // The window's look: which group is visible, and the two buttons.
    void ExpectLook(bool running, const char* exportText, bool exportEnabled) {
        EXPECT_EQ(m_dlg->Control(kIdcStatus)->isVisible(), running);
        EXPECT_EQ(m_dlg->Control(kIdcTotalProgress)->isVisible(), running);
        EXPECT_EQ(m_dlg->Control(kIdcFileProgress)->isVisible(), running);
        EXPECT_EQ(m_dlg->Control(kIdcNotice)->isVisible(), !running);
        EXPECT_EQ(Button(kIdcExport)->text(), U(exportText));
        EXPECT_EQ(Button(kIdcExport)->isEnabled(), exportEnabled);
        EXPECT_EQ(Button(kIdcOptions)->isEnabled(), !running);
    }
    std::vector<QString> Texts() const {
        std::vector<QString> texts;
        for (const auto& s : m_boxes.shown) texts.push_back(s.text);
        return texts;
    }

    TempDir m_data;
    TempDir m_photos;
    TempDir m_offers;
    FtpServer m_ftp;
    ScriptedMessageBoxes m_boxes;
    ScriptedOffersChooser m_chooser;
    std::unique_ptr<CExportDlg> m_dlg;
};

TEST_F(ExportDlgTest, FirstStartCancelledEndsTheProgramWritingNothing) {
    CExportDlg dlg;
    bool sawOptions = false;
    OnNextModal([&](QWidget* modal) {
        sawOptions = qobject_cast<COptDlg*>(modal) != nullptr;
        modal->close();  // the close box: Cancel
    });
    EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
    EXPECT_TRUE(sawOptions);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(fs::is_empty(m_data.Path()));
}

TEST_F(ExportDlgTest, FirstStartConfirmedSavesTheSettingsAndOpensTheWindow) {
    CExportDlg dlg;
    OnNextModal([&](QWidget* modal) {
        auto* options = qobject_cast<COptDlg*>(modal);
        ASSERT_NE(options, nullptr);
        options->SetControlText(kIdcPhotoFolder, QString::fromStdString(m_photos.Path().string()));
        options->SetControlText(kIdcPassword, U("hasło1"));
        options->SetControlText(kIdcPasswordAgain, U("hasło1"));
        options->ControlAs<QAbstractButton>(kIdOk)->click();
        OnNextModal([&](QWidget* window) {
            EXPECT_EQ(window, &dlg);
            window->close();  // idle: the close box ends the window
        });
    });
    dlg.DoModal();
    ExportSettings loaded;
    SetDefaults(loaded);
    ASSERT_TRUE(LoadSettings(loaded));
    EXPECT_EQ(TextOf(loaded.password), "hasło1");
    EXPECT_EQ(TextOf(loaded.photoFolder), m_photos.Path().string());
    struct stat st;
    ASSERT_EQ(::stat(DataFilePath(kSettingsFileName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ExportDlgTest, PickingFilesSetsTheOffersFolderAndList) {
    SaveServerSettings(m_ftp.Password());
    Open();
    const std::string a = m_offers.Write("Dzis/a.txt", "a"), b = m_offers.Write("Dzis/b.xml", "b");
    m_chooser.answer = {QString::fromStdString(a), QString::fromStdString(b)};
    m_boxes.Script({MessageAnswer::No});  // no export after all
    m_dlg->OnExport();
    EXPECT_EQ(m_chooser.startFolders.back(), U("/"));
    EXPECT_EQ(m_dlg->OffersFiles(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(TextOf(m_dlg->Settings().offersFolder), m_offers.Path().string() + "/");
    ASSERT_TRUE(WaitIdle());
    ExportSettings saved;
    SetDefaults(saved);
    ASSERT_TRUE(LoadSettings(saved));
    EXPECT_EQ(TextOf(saved.offersFolder), m_offers.Path().string() + "/");

    // The dialog opens there next time; a cancelled dialog leaves the window idle.
    m_chooser.answer = {};
    m_dlg->OnExport();
    EXPECT_EQ(m_chooser.startFolders.back(),
              QString::fromStdString(m_offers.Path().string() + "/"));
    EXPECT_FALSE(m_dlg->Running());
    ExpectLook(false, "Eksportuj", true);
}

TEST_F(ExportDlgTest, ACleanRunShowsNoReport) {
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("p1.jpg", std::string(5000, 'p'));
    const std::string offers = m_offers.Write("oferty.xml", "<oferty/>");
    Open();
    ExpectLook(false, "Eksportuj", true);
    m_chooser.answer = {QString::fromStdString(offers)};
    m_dlg->OnExport();
    ExpectLook(true, "Anuluj", true);
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(100);
    ExpectLook(false, "Eksportuj", true);
    ASSERT_EQ(m_boxes.shown.size(), 1u);  // the confirmation alone
    EXPECT_EQ(m_boxes.shown[0].text, U("Do wysłania 2 plików ( 4.8 KB)\nCzy kontynuować?"));
    EXPECT_EQ(m_boxes.shown[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(m_ftp.Files(), (std::vector<std::string>{"oferty.xml", "p1.jpg"}));
}

// An unattended export that failed in the night is seen in the window the next morning, and
// the window's own runs go into the same journal.
TEST_F(ExportDlgTest, TheWindowShowsHowTheLastExportEnded) {
    SaveServerSettings("złe hasło");
    {  // the night's run from the command line
        ExportRequest night;
        night.face = "wiersz poleceń";
        ASSERT_TRUE(LoadSettings(night.settings));
        RecordingWindow unseen;
        WindowStatus status(unseen);
        EXPECT_EQ(RunExport(night, status).errors, static_cast<uint32_t>(ErrBadPassword));
    }
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("p1.jpg", "p");
    Open();
    QLabel* line = m_dlg->ControlAs<QLabel>(kIdcLastRun);
    EXPECT_TRUE(line->isVisible());
    const QString date = QStringLiteral(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d)");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Ostatni eksport: ") + date +
                                   U(" — z błędami: Niepoprawne hasło$"))
                    .match(line->toolTip())
                    .hasMatch())
        << line->toolTip().toStdString();

    m_chooser.answer = {QString::fromStdString(m_offers.Write("oferty.xml", "<oferty/>"))};
    QTest::mouseClick(Button(kIdcExport), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(100);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Ostatni eksport: ") + date + U(" — bez błędów$"))
            .match(line->toolTip())
            .hasMatch())
        << line->toolTip().toStdString();
    const std::string journal = m_data.Read("ovre.log");
    EXPECT_NE(journal.find(", okno: bez błędów\n   zdjęcia: wysłane 1,"), std::string::npos)
        << journal;
    EXPECT_EQ(journal.find(m_ftp.Password()), std::string::npos);
}

// A server whose certificate does not verify: the window asks, "Nie" the default answer.
TEST_F(ExportDlgTest, ACertificateThatDoesNotVerifyIsAskedAbout) {
    TestCertificates certificates;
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
    EXPECT_TRUE(m_boxes.shown[1].text.contains(
        QString::fromStdString(certificates.Fingerprint(certificates.SelfSignedCert()))));
    EXPECT_TRUE(m_boxes.shown[2].text.contains(
        U("* Nie udało się nawiązać bezpiecznego połączenia z serwerem\n")));
    EXPECT_TRUE(server.Files().empty());
    InternetSetFtpSecurity({});
}

TEST_F(ExportDlgTest, EscapeDuringARunAsksToCancelAndACancelReturnsToIdle) {
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("big.jpg", std::string(8 << 20, 'b'));
    FtpFaults faults;
    faults.stallAfter = 64 * 1024;  // the upload hangs until cancelled
    m_ftp.SetFaults(faults);
    const std::string offers = m_offers.Write("oferty.txt", "x");
    Open();
    m_chooser.answer = {QString::fromStdString(offers)};
    m_boxes.Script({MessageAnswer::Yes, MessageAnswer::No, MessageAnswer::Yes, MessageAnswer::Ok});
    m_dlg->OnExport();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Status().startsWith(U(" Wysyłanie big.jpg")); }, 10000));

    // Escape asks; "Nie" keeps the run going, "Tak" cancels it.
    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    EXPECT_EQ(m_boxes.shown.back().text, U(kCancelQuestion));
    EXPECT_EQ(m_boxes.shown.back().caption, U("!!!"));
    EXPECT_EQ(m_boxes.shown.back().icon, MessageIcon::Question);
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_EQ(CancelRequested.load(), 0);
    m_dlg->close();
    EXPECT_EQ(CancelRequested.load(), 1);
    EXPECT_TRUE(m_dlg->isVisible());
    ExpectLook(true, "Anuluj", false);

    ASSERT_TRUE(WaitIdle());
    QTest::qWait(100);
    ExpectLook(false, "Eksportuj", true);
    EXPECT_EQ(m_boxes.shown.back().caption, U("Uwaga!!!"));
    EXPECT_TRUE(m_boxes.shown.back().text.contains(
        U("* Nie udało się wysłać niektórych plików graficznych\n")));
    EXPECT_FALSE(m_ftp.HasFile("big.jpg"));
    EXPECT_FALSE(m_ftp.HasFile("oferty.txt"));
}

// A refused login ends the run before the offers files are looked at, so the report names the
// password alone (the report's lines for both together are checked with the report itself).
TEST_F(ExportDlgTest, TheReportOfAWrongPassword) {
    SaveServerSettings("złe hasło");
    FtpFaults faults;
    faults.passReply = 530;
    m_ftp.SetFaults(faults);
    Open();
    m_chooser.answer = {QString::fromStdString(m_offers / "brak.xml")};
    m_dlg->OnExport();
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(100);
    ASSERT_EQ(m_boxes.shown.size(), 2u);
    EXPECT_EQ(m_boxes.shown[1].caption, U("Uwaga!!!"));
    EXPECT_EQ(m_boxes.shown[1].icon, MessageIcon::Error);
    EXPECT_EQ(m_boxes.shown[1].buttons, MessageButtons::Ok);
    EXPECT_EQ(m_boxes.shown[1].text.toStdString(),
              ("Podczas eksportu pojawiły się błędy:\n\n"
               "* Niepoprawne hasło\n"
               "\nSpróbuj ponownie wysłać ofertę, a jeżeli znowu pojawią się\n"
               "błędy, skontaktuj się z dostawcą programu."));
}

TEST_F(ExportDlgTest, AMassDeletionIsAskedAgainAndNieDeletesNothing) {
    SaveServerSettings(m_ftp.Password());
    // Twelve photos sent earlier, none left in the folder (a share that is not mounted).
    std::string history(4, '\0');
    history[0] = 12;
    for (int i = 0; i < 12; ++i) {
        std::string name = "p" + std::to_string(i) + ".jpg";
        AppendHistoryRecord(history, name, static_cast<int64_t>(std::time(nullptr)) - 100, 1);
        std::ofstream(m_ftp.Root() / name) << "x";
    }
    m_data.Write(kHistoryFileName, history);
    const std::string offers = m_offers.Write("oferty.xml", "<oferty/>");
    Open();
    m_chooser.answer = {QString::fromStdString(offers)};
    m_boxes.Script({MessageAnswer::Yes, MessageAnswer::No});
    m_dlg->OnExport();
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(100);
    ASSERT_EQ(m_boxes.shown.size(), 2u);  // no report: a clean run
    EXPECT_EQ(m_boxes.shown[1].caption, U("Uwaga!!!"));
    EXPECT_EQ(m_boxes.shown[1].text,
              U("Zdjęcia do usunięcia z serwera: 12 z 12 wysłanych.\n"
                "Nie ma ich już w katalogu ze zdjęciami.\nCzy na pewno usunąć je z serwera?"));
    EXPECT_EQ(m_boxes.shown[1].buttons, MessageButtons::YesNoDefaultNo);
    EXPECT_EQ(m_ftp.Files().size(), 13u);  // the twelve photos and the offers file
    // Every record kept as it was (the run writes kept records in reverse order).
    auto records = [](const std::string& bytes) {
        std::vector<std::tuple<std::string, int64_t, uint32_t>> out;
        for (const HistoryEntry& e : DecodeHistory(bytes))
            out.emplace_back(e.name, e.modTime, e.size);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(records(m_data.Read(kHistoryFileName)), records(history));
    EXPECT_EQ(records(history).size(), 12u);
}

TEST_F(ExportDlgTest, AnExportWhileAnotherCopyExportsDoesNothingAndSaysSo) {
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("p1.jpg", "p");
    const std::string offers = m_offers.Write("oferty.xml", "<oferty/>");
    Open();
    auto other = DataFolderLock::Acquire();  // another copy's export
    ASSERT_TRUE(other);
    m_chooser.answer = {QString::fromStdString(offers)};
    m_dlg->OnExport();
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(100);
    ASSERT_EQ(m_boxes.shown.size(), 1u);  // no confirmation, no report
    EXPECT_EQ(m_boxes.shown[0].caption, U("Uwaga!!!"));
    EXPECT_EQ(m_boxes.shown[0].text, U("Eksport jest już wykonywany przez inną kopię programu.\n"
                                       "Spróbuj ponownie po jego zakończeniu."));
    EXPECT_TRUE(m_ftp.Files().empty());
    ExpectLook(false, "Eksportuj", true);
}

// The question before sending is a real box with no caption at all, not the program's name.
TEST_F(ExportDlgTest, TheConfirmationHasAnEmptyCaption) {
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("p1.jpg", "p");
    const std::string offers = m_offers.Write("oferty.xml", "<oferty/>");
    Open();
    SetMessageBoxes(nullptr);  // Qt's own boxes
    QString title = U("?"), windowTitle = U("?"), text;
    bool seen = false;
    OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        title = box->windowTitle();
        windowTitle = box->windowHandle() ? box->windowHandle()->title() : U("no window");
        seen = true;
        QTest::keyClick(box, Qt::Key_Escape);  // "Nie"
    });
    m_chooser.answer = {QString::fromStdString(offers)};
    m_dlg->OnExport();
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen; }, 20000));
    ASSERT_TRUE(WaitIdle());
    SetMessageBoxes(&m_boxes);
    EXPECT_TRUE(text.startsWith(U("Do wysłania 2 plików ("))) << text.toStdString();
    EXPECT_EQ(title, QString());
    EXPECT_EQ(windowTitle, QString());
    EXPECT_TRUE(m_ftp.Files().empty());
}

// "Zmień" opens a chooser that only picks: no button or menu entry makes a new folder.
TEST_F(ExportDlgTest, TheFolderChooserCannotMakeAFolder) {
    COptDlg options;
    options.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&options));
    bool seen = false;
    OnNextModal([&](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(chooser, nullptr);
        seen = true;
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
        for (QAction* action : chooser->findChildren<QAction*>(U("qt_new_folder_action")))
            EXPECT_FALSE(action->isVisible() && action->isEnabled());
        EXPECT_TRUE(chooser->testOption(QFileDialog::ReadOnly));
        QTest::keyClick(chooser, Qt::Key_Escape);
    });
    QTest::mouseClick(options.Control(kIdcBrowse), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(seen);
}

// A data folder the user may not write into: OK says why and the dialog keeps what was typed.
TEST_F(ExportDlgTest, ASettingsSaveThatFailsIsShownAndTheTypedValuesStay) {
    SaveServerSettings(m_ftp.Password());
    Open();
    ASSERT_EQ(::chmod(m_data.Path().c_str(), 0555), 0);
    bool stayedOpen = false;
    QString login, password, again;
    {
        ScopedNoPermissionOverride asAUser;
        OnNextModal([&](QWidget* modal) {
            auto* options = qobject_cast<COptDlg*>(modal);
            ASSERT_NE(options, nullptr);
            auto type = [&](int id, const char* text) {
                auto* edit = options->ControlAs<QLineEdit>(id);
                edit->selectAll();
                QTest::keyClick(edit, Qt::Key_Delete);
                QTest::keyClicks(edit, U(text));
            };
            type(kIdcLogin, "nowy-login");
            type(kIdcPassword, "nowe-haslo");
            type(kIdcPasswordAgain, "nowe-haslo");
            QTest::mouseClick(options->Control(kIdOk), Qt::LeftButton, {}, QPoint(4, 4));
            stayedOpen = options->isVisible();
            login = options->ControlAs<QLineEdit>(kIdcLogin)->text();
            password = options->ControlAs<QLineEdit>(kIdcPassword)->text();
            again = options->ControlAs<QLineEdit>(kIdcPasswordAgain)->text();
            QTest::keyClick(options, Qt::Key_Escape);
        });
        QTest::mouseClick(Button(kIdcOptions), Qt::LeftButton, {}, QPoint(4, 4));
    }
    ::chmod(m_data.Path().c_str(), 0700);
    ASSERT_FALSE(m_boxes.shown.empty());
    EXPECT_EQ(
        m_boxes.shown.back().text,
        U("Nie udało się zapisać ustawień: ") +
            QString::fromStdString(DataFilePath(kSettingsFileName) + ": " + std::strerror(EACCES)));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(login, U("nowy-login"));
    EXPECT_EQ(password, U("nowe-haslo"));
    EXPECT_EQ(again, U("nowe-haslo"));
    ExportSettings saved;
    SetDefaults(saved);
    ASSERT_TRUE(LoadSettings(saved));
    EXPECT_EQ(TextOf(saved.password), m_ftp.Password());
}

TEST_F(ExportDlgTest, TwoOffersFilesOfOneNameAreRefusedWithAWarning) {
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("p1.jpg", "p");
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
    EXPECT_TRUE(m_ftp.Commands().empty());
    ExpectLook(false, "Eksportuj", true);
}

TEST(MessageBoxes, EnterAnswersTheDefaultButton) {
    struct Case {
        MessageButtons buttons;
        MessageAnswer enter;
    } cases[] = {
        {MessageButtons::YesNo, MessageAnswer::Yes},
        {MessageButtons::YesNoDefaultNo, MessageAnswer::No},
    };
    for (const Case& c : cases) {
        OnNextModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
        EXPECT_EQ(
            ShowMessage(nullptr, U("Pytanie?"), U("Uwaga!!!"), MessageIcon::Warning, c.buttons),
            c.enter);
    }
}

TEST_F(ExportDlgTest, TheOkCommandAndEscapeCloseTheIdleWindow) {
    SaveServerSettings(m_ftp.Password());
    Open();
    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_dlg->isVisible());
    Open();
    m_dlg->accept();
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_TRUE(m_boxes.shown.empty());
}

// Enter, with the focus on "Eksportuj" as after the start, is the OK command like Escape: it
// closes the idle window rather than opening the file dialog, and asks to cancel a run.
TEST_F(ExportDlgTest, EnterClosesTheIdleWindowAndAsksToCancelARun) {
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("big.jpg", std::string(8 << 20, 'b'));
    FtpFaults faults;
    faults.stallAfter = 64 * 1024;  // the upload hangs until cancelled
    m_ftp.SetFaults(faults);
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"Enter", Qt::Key_Enter, Qt::NoModifier},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        Open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
        ASSERT_TRUE(Button(kIdcExport)->hasFocus());
        QTest::keyClick(m_dlg->windowHandle(), k.key, k.modifiers);
        EXPECT_FALSE(m_dlg->isVisible());
        EXPECT_EQ(m_dlg->result(), QDialog::Rejected);
        EXPECT_TRUE(m_chooser.startFolders.empty()) << "the file dialog opened";
    }
    EXPECT_TRUE(m_boxes.shown.empty());

    Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
    m_chooser.answer = {QString::fromStdString(m_offers.Write("oferty.txt", "x"))};
    m_boxes.Script({MessageAnswer::Yes, MessageAnswer::No, MessageAnswer::No, MessageAnswer::No,
                    MessageAnswer::Yes, MessageAnswer::Ok});
    QTest::mouseClick(Button(kIdcExport), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Status().startsWith(U(" Wysyłanie big.jpg")); }, 10000));
    ASSERT_TRUE(Button(kIdcExport)->hasFocus());
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        const std::size_t asked = m_boxes.shown.size();
        QTest::keyClick(m_dlg->windowHandle(), k.key, k.modifiers);
        ASSERT_EQ(m_boxes.shown.size(), asked + 1);
        EXPECT_EQ(m_boxes.shown.back().text, U(kCancelQuestion));
        EXPECT_TRUE(m_dlg->isVisible());
        EXPECT_EQ(CancelRequested.load(), 0);
    }
    QTest::keyClick(m_dlg->windowHandle(), Qt::Key_Return);  // "Tak" this time
    EXPECT_EQ(CancelRequested.load(), 1);
    ASSERT_TRUE(WaitIdle());
}

// The black frame outside a button's 3D edge, which the focused and the default button carry;
// without it the top and left sides are the edge's white.
bool Framed(CStyledButton* button) {
    const QImage img = button->grab().toImage();
    return img.pixelColor(img.width() / 2, 0) == QColor(Qt::black) &&
           img.pixelColor(0, img.height() / 2) == QColor(Qt::black);
}

// While another window is active (the file dialog, a question) the window's default button
// keeps its frame, and a disabled button never takes it.
TEST_F(ExportDlgTest, WhileInactiveTheDefaultFrameStaysOnAnEnabledButton) {
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("big.jpg", std::string(8 << 20, 'b'));
    FtpFaults faults;
    faults.stallAfter = 64 * 1024;
    m_ftp.SetFaults(faults);
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
    QWidget standIn;  // takes the activation as the file dialog or a question box would
    standIn.resize(100, 50);
    auto deactivate = [&] {
        standIn.show();
        standIn.activateWindow();
        return QTest::qWaitForWindowActive(&standIn);
    };
    auto reactivate = [&] {
        standIn.hide();
        m_dlg->activateWindow();
        return QTest::qWaitForWindowActive(m_dlg.get());
    };
    CStyledButton* exportButton = Button(kIdcExport);
    CStyledButton* options = Button(kIdcOptions);

    ASSERT_TRUE(deactivate());
    EXPECT_TRUE(Framed(exportButton)) << "idle";
    EXPECT_FALSE(Framed(options)) << "idle";
    ASSERT_TRUE(reactivate());

    m_chooser.answer = {QString::fromStdString(m_offers.Write("oferty.txt", "x"))};
    m_boxes.Script({MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Ok});
    QTest::mouseClick(exportButton, Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Status().startsWith(U(" Wysyłanie big.jpg")); }, 10000));
    ASSERT_TRUE(deactivate());
    EXPECT_TRUE(Framed(exportButton)) << "running";
    EXPECT_FALSE(Framed(options)) << "running, \"Opcje\" disabled";
    ASSERT_TRUE(reactivate());

    QTest::keyClick(m_dlg->windowHandle(), Qt::Key_Escape);  // cancel: "Anuluj" disabled too
    ASSERT_FALSE(exportButton->isEnabled());
    EXPECT_FALSE(Framed(exportButton)) << "cancelling";
    EXPECT_FALSE(Framed(options)) << "cancelling";
    ASSERT_TRUE(WaitIdle());
}

// A file under 1000 bytes has the range 0..0, which Qt draws as a busy animation.
TEST_F(ExportDlgTest, ASmallFileShowsAStillEmptyBar) {
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("maly.jpg", std::string(500, 'm'));
    FtpFaults faults;
    faults.stallAfter = 0;  // the upload waits on the server until cancelled
    m_ftp.SetFaults(faults);
    Open();
    m_chooser.answer = {QString::fromStdString(m_offers.Write("oferty.txt", "x"))};
    m_boxes.Script({MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Ok});
    m_dlg->OnExport();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Status().startsWith(U(" Wysyłanie maly.jpg")); }, 10000));
    QTest::qWait(200);  // a few paints of the timer
    const auto* bar = m_dlg->ControlAs<QProgressBar>(kIdcFileProgress);
    EXPECT_LT(bar->minimum(), bar->maximum()) << "busy animation";
    EXPECT_EQ(bar->value(), bar->minimum());
    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    ASSERT_TRUE(WaitIdle());
}

TEST_F(ExportDlgTest, TheContextMenuOpensTheAboutBox) {
    SaveServerSettings(m_ftp.Password());
    Open();
    QString caption;
    OnNextModal([&](QWidget* modal) {  // the menu itself
        auto* menu = qobject_cast<QMenu*>(modal);
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions()[0]->text(), U("&O programie..."));
        OnNextModal([&](QWidget* about) {
            caption = about->windowTitle();
            about->close();
        });
        menu->actions()[0]->trigger();
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            m_dlg->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(m_dlg.get(), &event);
    EXPECT_EQ(caption, U("O Programie..."));
}

// Pictures of the main window for a person to look at: set OVR_PNG_DIR to get them.
TEST_F(ExportDlgTest, RenderWhenAsked) {
    const QString dir = qEnvironmentVariable("OVR_PNG_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "OVR_PNG_DIR not set";
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("big.jpg", std::string(8 << 20, 'b'));
    FtpFaults faults;
    faults.stallAfter = 3 << 20;
    m_ftp.SetFaults(faults);
    m_data.Write("ovre.log",
                 "== 17.12.2026 02:30:00 – 02:30:04, wiersz poleceń: z błędami: Nie udało się "
                 "wysłać niektórych plików graficznych\n   zdjęcia: wysłane 0\n\n");
    Open();
    EXPECT_TRUE(m_dlg->grab().save(dir + "/main-idle.png"));
    m_chooser.answer = {QString::fromStdString(m_offers.Write("oferty.xml", "x"))};
    m_boxes.Script({MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Ok});
    m_dlg->OnExport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status().startsWith(U(" Wysyłanie")); }, 10000));
    QTest::qWait(800);
    EXPECT_TRUE(m_dlg->grab().save(dir + "/main-running.png"));
    m_dlg->OnExport();  // cancel
    EXPECT_TRUE(WaitIdle());
}

class ExportAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_cwd = fs::current_path();
        ::setenv("OVR_EKSPORT_SHARED_DIR", m_shared.Path().c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("OVR_EKSPORT_SHARED_DIR");
        fs::current_path(m_cwd);
        SetDataFolder(".", false);
    }
    TempDir m_shared;
    fs::path m_cwd;
};

TEST_F(ExportAppTest, ANetworkThatCannotStartEndsTheProgramBeforeAnySettings) {
    ScriptedMessageBoxes boxes;
    CExportApp app([] { return false; });
    app.InitInstance();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, U("Windows sockets initialization failed."));
    EXPECT_EQ(boxes.shown[0].caption, U("ovr-eksport"));
    EXPECT_EQ(DataFolder(), m_shared.Path().string());
    EXPECT_TRUE(fs::is_empty(m_shared.Path()));
}

}  // namespace
