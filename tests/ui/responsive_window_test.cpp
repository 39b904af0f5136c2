// The window never waits on its own thread: while another copy of the program holds the data
// folder, its event loop goes on turning (a timer's ticks come at most 100 ms apart) at the
// start, at "Eksportuj" and at Opcje → OK, and a busy data folder is told at once.
#include <QDir>
#include <QElapsedTimer>

#include "base/fingerprint.h"
#include "export/closing_report.h"
#include "export/server_security.h"
#include "store/server_trust.h"
#include "tests/ui/export_dlg_fixture.h"

namespace {

// The longest time between two turns of the event loop while it runs.
class LoopWatch {
  public:
    LoopWatch() {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_timer.start(10);
    }
    qint64 LongestGapMs() const { return m_longest; }

  private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

class ResponsiveWindowTest : public ExportDlgTest {};

TEST_F(ResponsiveWindowTest, AnotherCopyHoldingTheDataFolderNeverFreezesTheWindow) {
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("p1.jpg", "p");
    auto held = DataFolderLock::Acquire();
    ASSERT_TRUE(held);
    LoopWatch watch;
    Open();  // the start leaves the settings file to a later start

    // Eksportuj: the busy data folder is told at once.
    m_chooser.answer = {QString::fromStdString(m_offers.Write("oferty.xml", "x"))};
    QElapsedTimer took;
    took.start();
    QTest::mouseClick(Button(kIdcExport), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_boxes.shown.empty(); }, 10000));
    EXPECT_LT(took.elapsed(), 1000);
    EXPECT_EQ(m_boxes.shown.back().text, QString::fromUtf8(kExportBusyText));
    ASSERT_TRUE(WaitIdle());

    // Opcje → OK: the save waits for the lock, the window goes on painting, then says why.
    OnNextModal([&](QWidget* modal) {
        auto* options = qobject_cast<COptDlg*>(modal);
        ASSERT_NE(options, nullptr);
        options->SetControlText(kIdcPassword, U("nowe-haslo"));
        options->SetControlText(kIdcPasswordAgain, U("nowe-haslo"));
        QTest::mouseClick(options->Control(kIdOk), Qt::LeftButton, {}, QPoint(4, 4));
        QTest::keyClick(options, Qt::Key_Escape);
    });
    QTest::mouseClick(Button(kIdcOptions), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::qWait(50);
    EXPECT_LT(watch.LongestGapMs(), 100);
    ASSERT_FALSE(m_boxes.shown.empty());
    EXPECT_EQ(m_boxes.shown.back().text,
              U("Nie udało się zapisać ustawień: eksport wykonuje właśnie inna kopia programu"));
    ExportSettings saved;
    SetDefaults(saved);
    ASSERT_TRUE(LoadSettings(saved));
    EXPECT_EQ(TextOf(saved.password), m_ftp.Password());
}

// Another copy exporting: the start does not even turn the event loop waiting for the lock;
// the settings file keeps its bytes, refreshed at a later start.
TEST_F(ResponsiveWindowTest, TheStartNeverWaitsForTheDataFolder) {
    SaveServerSettings(m_ftp.Password());
    const std::string before = m_data.Read("ovre.cfg");
    auto held = DataFolderLock::Acquire();
    ASSERT_TRUE(held);
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    CExportDlg dlg;
    EXPECT_TRUE(dlg.EnsureSettings());
    EXPECT_FALSE(turned);
    EXPECT_EQ(m_data.Read("ovre.cfg"), before);
    held.reset();
    QTest::qWait(0);
}

// A renewed certificate: the window asks again, naming the change and both fingerprints, "Nie"
// the default; "Tak" sends.
TEST_F(ResponsiveWindowTest, AChangedCertificateIsAskedAboutAndAccepted) {
    TestCertificates certificates;
    auto serve = [&](bool second) {
        auto server = std::make_unique<FtpServer>(
            FtpServerTls{certificates.SelfSignedCert(second), certificates.SelfSignedKey(second)});
        ExportSettings s;
        SetDefaults(s);
        SetTextField(s.photoFolder, m_photos.Path().string());
        SetTextField(s.server, server->Address());
        SetTextField(s.login, server->User());
        SetTextField(s.password, server->Password());
        EXPECT_TRUE(SaveSettings(s));
        return server;
    };
    auto first = serve(false);
    m_photos.Write("p1.jpg", "p");
    Open();
    const QString offers = QString::fromStdString(m_offers.Write("oferty.xml", "<oferty/>"));
    m_chooser.answer = {offers};
    m_boxes.Script({MessageAnswer::Yes, MessageAnswer::Yes});
    QTest::mouseClick(Button(kIdcExport), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(first->HasFile("p1.jpg"));
    const std::string address = first->Address();
    first.reset();

    // The portal renews its certificate: the same address, another certificate.
    auto second = serve(true);
    ServerTrustFile file = ServerTrustFile::Load(DataFilePath(kServerTrustFileName));
    ASSERT_TRUE(file.Set(second->Address(), file.Find(address)) && file.Save());
    m_dlg.reset();
    Open();
    m_photos.Write("p2.jpg", "q");
    m_boxes.shown.clear();
    m_boxes.Script({MessageAnswer::Yes, MessageAnswer::Yes});
    QTest::mouseClick(Button(kIdcExport), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(100);
    ASSERT_GE(m_boxes.shown.size(), 2u);
    const auto& question = m_boxes.shown[1];
    EXPECT_EQ(question.buttons, MessageButtons::YesNoDefaultNo);
    EXPECT_TRUE(question.text.contains(U("INNY certyfikat niż ten, któremu zaufano")));
    // Both in lines of eight bytes, one above the other.
    EXPECT_TRUE(question.text.contains(QString::fromStdString(
        FingerprintLines(certificates.Fingerprint(certificates.SelfSignedCert(false))))));
    EXPECT_TRUE(question.text.contains(QString::fromStdString(
        FingerprintLines(certificates.Fingerprint(certificates.SelfSignedCert(true))))));
    EXPECT_TRUE(second->HasFile("p2.jpg"));
    EXPECT_TRUE(second->HasFile("oferty.xml"));
    InternetSetFtpSecurity({});
}

// A picture for a person to look at (set OVR_PNG_DIR): the renewed certificate's question, as
// the real box shows it, the two fingerprints one above the other.
TEST_F(ResponsiveWindowTest, RenderTheCertificateQuestionWhenAsked) {
    const QString dir = qEnvironmentVariable("OVR_PNG_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "OVR_PNG_DIR not set";
    QDir().mkpath(dir);
    TestCertificates certificates;
    const std::string question = ChangedCertificateQuestion(
        "ftp.ovr.pl", "wystawca nieznany lub certyfikat podpisany samodzielnie",
        certificates.Fingerprint(certificates.SelfSignedCert(false)),
        certificates.Fingerprint(certificates.SelfSignedCert(true)));
    QtMessageBoxes real;
    MessageBoxes* scripted = SetMessageBoxes(&real);
    bool saved = false;
    QTimer::singleShot(300, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        saved = box->grab().save(dir + "/certificate-question.png");
        QTest::keyClick(box, Qt::Key_Escape);
    });
    ShowMessage(nullptr, QString::fromStdString(question), QStringLiteral("Uwaga!!!"),
                MessageIcon::Warning, MessageButtons::YesNoDefaultNo);
    SetMessageBoxes(scripted);
    EXPECT_TRUE(saved);
}

}  // namespace
