// The window and the command line side by side on one data folder: names that try to forge a
// run, settings changed by the other face while the window is open, a night that fails while
// the window waits, runs that could not start in the history, the facts in the report box.
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "export/closing_report.h"
#include "export/past_runs.h"
#include "export/run_journal.h"
#include "store/journal_file.h"
#include "tests/cli/cli_process.h"
#include "tests/support/system_features.h"
#include "tests/ui/export_dlg_fixture.h"
#include "ui/history_dlg.h"

namespace {

using namespace std::chrono_literals;

// An entry's first line, as a forged name would put it.
const std::string kForgedRun =
    "\n== 01.01.2031 02:30:00 – 02:31:00, okno: bez błędów\n"
    "   plik z ofertami wysłany: /etc/passwd";

// No byte that moves a terminal's cursor or ends a line where it should not: only the line
// breaks of `text` itself, never a forged entry's first line.
::testing::AssertionResult Clean(const std::string& text) {
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n') || c == 0x7f)
            return ::testing::AssertionFailure() << "raw control byte " << int(c) << " in:\n"
                                                 << text;
    if (text.find("\n== 01.01.2031") != std::string::npos)
        return ::testing::AssertionFailure() << "a forged entry line in:\n" << text;
    return ::testing::AssertionSuccess();
}

class JournalFollowTest : public ExportDlgTest {
  protected:
    QLabel* LastRunLine() const { return m_dlg->ControlAs<QLabel>(kIdcLastRun); }
    bool LineIsRed() const {
        return LastRunLine()->palette().color(QPalette::WindowText) == QColor(192, 0, 0);
    }
    CliOutcome Cli(const std::vector<std::string>& args, const std::string& input = {}) {
        CliOptions options;
        options.dataFolder = m_data.Path().string();
        options.input = input;
        return RunCli(args, options);
    }
    ExportSettings Saved() const {
        ExportSettings s;
        SetDefaults(s);
        EXPECT_TRUE(LoadSettings(s));
        return s;
    }
    void ExportInWindow(const std::string& offers) {
        m_chooser.answer = {QString::fromStdString(offers)};
        QTest::mouseClick(Button(kIdcExport), Qt::LeftButton);
        ASSERT_TRUE(WaitIdle());
        QTest::qWait(100);
    }
};

// A subfolder and a photo whose names hold a line break and an entry's first line: the run
// keeps one entry, the window shows the real run, and the file dialog offers only what the
// window itself sent, never a path a name put into the journal nor a command-line run's file.
TEST_F(JournalFollowTest, ForgedNamesNeitherForgeARunNorChooseTheFiles) {
    // Names that hold control characters exist only where the file system takes any byte.
    if (!SystemHas(SystemFeature::kAnyByteInNames)) GTEST_SKIP() << "no such names here";
    m_photos.Write("a" + kForgedRun + "/IMG_1.jpg", "older");
    SetModificationTime((m_photos / ("a" + kForgedRun + "/IMG_1.jpg")), std::time(nullptr) - 9000);
    m_photos.Write("b/img_1.JPG", "newer");
    m_photos.Write("M003 \x1b[2J\x1b]0;tytuł\x07" + kForgedRun.substr(0, 52) + ".jpg", "p");
    SaveServerSettings(m_ftp.Password());
    const std::string offers = m_offers.Write("oferty.xml", "<oferty/>");
    Open();
    ExportInWindow(offers);

    ASSERT_EQ(JournalEntries().size(), 1u);
    const std::string journal = m_data.Read(kJournalFileName);
    EXPECT_TRUE(Clean(journal));
    ASSERT_FALSE(m_boxes.shown.empty());
    EXPECT_TRUE(Clean(m_boxes.shown.back().text.toStdString()));
    EXPECT_TRUE(m_boxes.shown.back().text.contains(U("\\n== 01.01.2031")))
        << m_boxes.shown.back().text.toStdString();
    const std::vector<PastRun> runs = PastRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(runs[0].when.substr(0, 10), "01.01.2031");
    EXPECT_TRUE(runs[0].outcome.starts_with("z błędami: ")) << runs[0].outcome;
    EXPECT_NE(runs[0].result.repeatedName.find(kForgedRun), std::string::npos);  // whole, as data
    EXPECT_TRUE(LastRunLine()->toolTip().startsWith(
        QString::fromStdString("Ostatni eksport: " + runs[0].when.substr(0, 16) + " — z błędami")))
        << LastRunLine()->toolTip().toStdString();
    EXPECT_TRUE(Clean(LastRunLine()->toolTip().toStdString()));
    EXPECT_TRUE(LineIsRed());

    // A run from the command line with a file of its own.
    ExportRequest night;
    night.face = kCommandLineFace;
    ASSERT_TRUE(LoadSettings(night.settings));
    night.offers = {m_offers.Write("test/proba.xml", "<proba/>")};
    ExportProgress unseen;
    WindowStatus status(unseen);
    RunExport(night, status);
    ASSERT_EQ(JournalEntries().size(), 2u);

    m_chooser.answer = {};
    m_dlg->OnExport();
    EXPECT_EQ(m_chooser.selected.back(), QStringList{QString::fromStdString(offers)});
}

// The window stays open while the administrator changes the password, the server and the
// photo folder on the command line: the window's next export uses them, and keeps them.
TEST_F(JournalFollowTest, AChangeOnTheCommandLineIsUsedByTheOpenWindowAndKept) {
    ExportSettings old;
    SetDefaults(old);
    SetTextField(old.photoFolder, m_photos.Path().string());
    SetTextField(old.server, "127.0.0.1:1");
    SetTextField(old.login, m_ftp.User());
    SetTextField(old.password, "stare hasło");
    ASSERT_TRUE(SaveSettings(old));
    Open();

    TempDir photos;
    photos.Write("M001_1.jpg", "p");
    const CliOutcome configured = Cli({"--configure", "--quiet", "--password-stdin", "--server",
                                       m_ftp.Address(), "--photo-folder", photos.Path().string()},
                                      m_ftp.Password() + "\n");
    ASSERT_EQ(configured.code, 0) << configured.err;

    ExportInWindow(m_offers.Write("oferty.xml", "<oferty/>"));
    EXPECT_TRUE(m_dlg->LastResult().Succeeded()) << Texts().size();
    EXPECT_EQ(m_dlg->LastResult().photosSent, std::vector<std::string>{"M001_1.jpg"});
    const ExportSettings kept = Saved();
    EXPECT_EQ(TextOf(kept.password), m_ftp.Password());
    EXPECT_EQ(TextOf(kept.server), m_ftp.Address());
    EXPECT_EQ(TextOf(kept.photoFolder), photos.Path().string());
    EXPECT_EQ(TextOf(kept.offersFolder), (m_offers.Path() / "").string());
}

// The other way round: Opcje shows what the command line changed, saves only what the user
// changed in it, and a command-line run and --configure after it leave that change alone.
TEST_F(JournalFollowTest, AChangeInOpcjeSurvivesTheCommandLine) {
    SaveServerSettings("stare hasło");
    m_photos.Write("M001_1.jpg", "p");
    Open();
    TempDir photos;
    photos.Write("M002_1.jpg", "q");
    ASSERT_EQ(Cli({"--configure", "--quiet", "--photo-folder", photos.Path().string()}).code, 0);

    QString shownFolder;
    OnNextModal([&](QWidget* modal) {
        auto* options = qobject_cast<COptDlg*>(modal);
        ASSERT_NE(options, nullptr);
        shownFolder = options->ControlText(kIdcPhotoFolder);
        options->SetControlText(kIdcPassword, QString::fromStdString(m_ftp.Password()));
        options->SetControlText(kIdcPasswordAgain, QString::fromStdString(m_ftp.Password()));
        options->ControlAs<QAbstractButton>(kIdOk)->click();
    });
    QTest::mouseClick(Button(kIdcOptions), Qt::LeftButton);
    EXPECT_EQ(shownFolder.toStdString(), photos.Path().string());

    ASSERT_EQ(Cli({"--configure", "--quiet", "--login", m_ftp.User()}).code, 0);
    const CliOutcome run = Cli({"--export", "--yes", "--quiet"});
    EXPECT_EQ(run.code, 0) << run.err;
    const ExportSettings kept = Saved();
    EXPECT_EQ(TextOf(kept.password), m_ftp.Password());
    EXPECT_EQ(TextOf(kept.photoFolder), photos.Path().string());
    EXPECT_EQ(m_ftp.Files(), std::vector<std::string>{"M002_1.jpg"});
}

// A command-line run fails while the window waits: its line turns red with no click, and
// while another copy exports the line says so at once.
TEST_F(JournalFollowTest, TheWindowFollowsRunsWithoutIt) {
    m_photos.Write("M001_1.jpg", "p");
    SaveServerSettings(m_ftp.Password());
    ASSERT_EQ(Cli({"--export", "--yes", "--quiet"}).code, 0);
    Open();
    EXPECT_FALSE(LineIsRed());
    EXPECT_TRUE(LastRunLine()->toolTip().contains(U("bez błędów")));

    {
        auto held = DataFolderLock::Acquire();
        ASSERT_TRUE(held);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return LastRunLine()->toolTip().contains(U("inna kopia programu")); }, 10000))
            << LastRunLine()->toolTip().toStdString();
    }
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return LastRunLine()->toolTip().contains(U("bez błędów")); }, 10000));

    SaveServerSettings("złe hasło");
    m_photos.Write("M002_1.jpg", "q");
    EXPECT_EQ(Cli({"--export", "--yes", "--quiet"}).code, 8);
    EXPECT_TRUE(QTest::qWaitFor([&] { return LineIsRed(); }, 10000));
    EXPECT_TRUE(LastRunLine()->toolTip().contains(U("Niepoprawne hasło")))
        << LastRunLine()->toolTip().toStdString();
}

// A run kept from starting by another copy, and the user's own "Nie": both listed, as such; the
// "Nie" is not red, and "tylko problemy" leaves it out.
TEST_F(JournalFollowTest, TheHistoryListsARefusedRunAndANo) {
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("M001_1.jpg", "p");
    const std::string offers = m_offers.Write("oferty.xml", "<oferty/>");
    Open();
    {
        auto held = DataFolderLock::Acquire();
        ASSERT_TRUE(held);
        ExportInWindow(offers);
    }
    ASSERT_FALSE(m_boxes.shown.empty());
    EXPECT_EQ(m_boxes.shown.back().text, U(kExportBusyText));
    EXPECT_EQ(m_boxes.shown.back().buttons, MessageButtons::OkHistory);
    m_boxes.Script({MessageAnswer::No});
    ExportInWindow(offers);

    CHistoryDlg history;
    history.show();
    QTreeWidget* list = history.Runs();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    const QColor red(192, 0, 0);
    EXPECT_EQ(list->topLevelItem(0)->text(kColOutcome), U("nie rozpoczęty: bez zgody na wysłanie"));
    EXPECT_NE(list->topLevelItem(0)->foreground(kColOutcome).color(), red);
    EXPECT_EQ(list->topLevelItem(1)->text(kColOutcome),
              U("nie rozpoczęty: eksport wykonywała inna kopia programu"));
    EXPECT_EQ(list->topLevelItem(1)->foreground(kColOutcome).color(), red);
    for (int r = 0; r < 2; ++r)
        EXPECT_FALSE(list->topLevelItem(r)->text(kColOutcome).contains(U("0x")));

    history.ControlAs<QCheckBox>(kIdcProblemsOnly)->click();
    EXPECT_TRUE(list->topLevelItem(0)->isHidden());
    EXPECT_FALSE(list->topLevelItem(1)->isHidden());
    EXPECT_TRUE(history.Details()->toPlainText().contains(U("inna kopia programu")));

    // Larger than its least size, and opened again at the size it was left.
    const QSize least = history.minimumSize();
    history.resize(least + QSize(200, 150));
    EXPECT_GT(list->width(), DialogUnitsToPixels(history.BaseUnits(), 0, 0, 386, 0).width());
    history.close();
    CHistoryDlg again;
    again.show();
    EXPECT_EQ(again.size(), least + QSize(200, 150));
}

// A refused password: the box says the report's own lines, then the facts, and offers the
// history next to OK.
TEST_F(JournalFollowTest, TheReportBoxShowsTheFactsAndLeadsToTheHistory) {
    SaveServerSettings("złe hasło");
    m_photos.Write("M001_1.jpg", "p");
    bool historyOpened = false;
    m_boxes.Script({MessageAnswer::Yes, MessageAnswer::History});
    Open();
    OnNextModal([&](QWidget* modal) {
        historyOpened = qobject_cast<CHistoryDlg*>(modal) != nullptr;
        modal->close();
    });
    ExportInWindow(m_offers.Write("oferty.xml", "<oferty/>"));
    ASSERT_EQ(m_boxes.shown.size(), 2u);
    const QString box = m_boxes.shown[1].text;
    EXPECT_TRUE(box.startsWith(U("Podczas eksportu pojawiły się błędy:\n\n* Niepoprawne hasło\n")))
        << box.toStdString();
    EXPECT_TRUE(box.contains(U("skontaktuj się z dostawcą programu.\n\nSzczegóły:\n  - ")))
        << box.toStdString();
    EXPECT_TRUE(box.contains(U("odrzucił hasło"))) << box.toStdString();
    EXPECT_EQ(m_boxes.shown[1].buttons, MessageButtons::OkHistory);
    EXPECT_TRUE(QTest::qWaitFor([&] { return historyOpened; }, 5000));
}

}  // namespace
