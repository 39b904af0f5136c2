// Whole command-line runs stopped by a signal, and the question and progress on a
// pseudo-terminal: what only POSIX has.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cli/cli_export.h"
#include "cli/command_line.h"
#include "export/closing_report.h"
#include "export/export_run.h"
#include "export/export_state.h"
#include "settings/export_settings.h"
#include "settings/settings_file.h"
#include "settings/text_field.h"
#include "start/data_folder.h"
#include "tests/cli/cli_export_fixture.h"
#include "tests/cli/cli_process.h"
#include "tests/support/ftp_server.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

TEST_F(CliExportTest, ASignalDuringASlowUploadCancelsAndWritesTheHistory) {
    // SIGHUP: the terminal the run was started from has been closed.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::remove(m_data.Path() / "ovre.baz");
        auto child = StartStalledExport();
        child->Signal(signal);
        const CliOutcome r = child->Wait(20s);
        ExpectNoPassword(r);

        EXPECT_EQ(r.code, kExitCancelled) << r.err;
        EXPECT_TRUE(Contains(r.err, "\nAnulowanie eksportu...\n")) << r.err;
        EXPECT_TRUE(Contains(r.err, "Eksport anulowany przez użytkownika...\nPodsumowanie: "));
        EXPECT_TRUE(r.err.ends_with(
            kReportHead + "* Nie udało się wysłać niektórych plików graficznych\n" + kReportTail))
            << r.err;
        // The part sent is deleted and the offers file is not sent; the photo goes next time.
        EXPECT_EQ(m_ftp.Files(), std::vector<std::string>{});
        EXPECT_EQ(History(), HistoryBytes({{"big.jpg", 0, m_bigSize}}));
    }
}

TEST_F(CliExportTest, ASecondSignalEndsAtOnce) {
    // The cancelled run deletes the part sent; a server that does not answer keeps it a second
    // from writing its history and its report, so a run that got that far did not end at once.
    FtpFaults faults;
    faults.deleSilent = {"big.jpg"};
    auto child = StartStalledExport(faults);
    child->Signal(SIGTERM);
    std::this_thread::sleep_for(300ms);
    child->Signal(SIGTERM);
    const CliOutcome r = child->Wait(20s);

    EXPECT_EQ(r.code, kExitCancelled) << r.err;
    EXPECT_FALSE(Contains(r.err, "Eksport anulowany przez użytkownika")) << r.err;
    EXPECT_EQ(History(), "(none)");
}

TEST_F(CliExportTest, ASecondExportWhileOneRunsDoesNotStart) {
    auto first = StartStalledExport();
    const CliOutcome second = Run({"--export", "--yes", m_offers / "oferty.xml"});
    EXPECT_EQ(second.code, kExitBusy);
    EXPECT_EQ(second.err, std::string(kExportBusyText) + "\n");
    EXPECT_EQ(m_ftp.LoginCount(), 1);

    first->Signal(SIGINT);
    EXPECT_EQ(first->Wait(20s).code, kExitCancelled);
}

// A fresh account: the messages name the data folder the program will use, not the program's
// own folder, and tell the administrator to use --configure; a look creates nothing.
TEST_F(CliExportTest, OnAFreshAccountTheMessagesNameTheFolderToBe) {
    TempDir home;
    CliOptions options = Options();
    options.dataFolder = home.Write("plik", "") + "/wspolny";  // no shared folder to be had
    options.env = {"HOME=" + home.Path().string(), "XDG_DATA_HOME="};
    const std::string folder = (home.Path() / ".local/share/ovr-eksport").string();

    const CliOutcome shown = Run({"--show-settings"}, options);
    EXPECT_EQ(shown.code, kExitUsage);
    EXPECT_TRUE(Contains(shown.err, "(" + folder + "/ovre.cfg); ustaw je: ovr-eksport --configure"))
        << shown.err;
    const CliOutcome dry = Run({"--dry-run"}, options);
    EXPECT_EQ(dry.code, kExitUsage);
    EXPECT_TRUE(Contains(dry.err, "(ovre.cfg w " + folder +
                                      ").\nUstaw je poleceniem: ovr-eksport "
                                      "--configure"))
        << dry.err;
    EXPECT_FALSE(fs::exists(folder));
}

// A run waiting for another copy to finish (--retries) ends on a stop request as a cancel.
TEST_F(CliExportTest, AStopWhileWaitingForTheOtherCopyIsACancel) {
    auto first = StartStalledExport();
    CliProcess second({"--export", "--yes", "--retries=3", "--retry-delay=600"}, Options());
    ASSERT_TRUE(second.WaitForText("Eksport wykonuje inna kopia programu; ponowna próba", 20s))
        << second.Output().err;
    second.Signal(SIGINT);
    EXPECT_EQ(second.Wait(20s).code, kExitCancelled) << second.Output().err;
    EXPECT_EQ(m_ftp.LoginCount(), 1);

    first->Signal(SIGINT);
    EXPECT_EQ(first->Wait(20s).code, kExitCancelled);
}

TEST_F(CliExportTest, OnATerminalTheQuestionIsAskedAndOneLineShowsTheProgress) {
    // 300 KiB in all: three photos of 100 KiB and an offers file of a few bytes.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) Photo(name, 100 * 1024);
    const std::string offers = m_offers.Write("oferty.xml", "<oferty/>");
    const std::string question = "Do wysłania 4 pliki ( 300 KB)\r\nCzy kontynuować? [t/N] ";
    CliOptions options = Options();
    options.terminal = true;

    struct Case {
        const char* answer;
        int code;
        std::size_t onServer;
    } cases[] = {{"\n", kExitCancelled, 0},
                 {"nie\n", kExitCancelled, 0},
                 {"t\n", kExitOk, 4},
                 {"yes\n", kExitOk, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Each answer meets the same first export.
        fs::remove(m_data.Path() / "ovre.baz");
        for (const std::string& name : m_ftp.Files()) fs::remove(m_ftp.Root() / name);
        const int logins = m_ftp.LoginCount();
        CliProcess child({"--export", offers}, options);
        ASSERT_TRUE(child.WaitForText("[t/N] ", 10s)) << child.Output().out;
        child.Type(c.answer);
        const CliOutcome r = child.Wait(30s);
        ExpectNoPassword(r);
        EXPECT_EQ(r.code, c.code) << r.out;
        EXPECT_TRUE(r.out.starts_with(question)) << r.out;
        EXPECT_EQ(m_ftp.Files().size(), c.onServer);
        if (c.code != kExitOk) {
            EXPECT_EQ(m_ftp.LoginCount(), logins);
            EXPECT_EQ(History(), "(none)");
            continue;
        }
        // The terminal turns each line break into CR LF; a lone CR redraws the live line.
        std::string rest = r.out.substr(question.size());
        EXPECT_FALSE(Contains(rest, "Wysyłanie")) << rest;
        EXPECT_TRUE(Contains(rest, "\r\nŁączenie z serwerem...\r\n")) << rest;
        EXPECT_TRUE(Contains(rest, "\rPlik 1 z 4 | ")) << rest;
        // The last state of the live line stays on screen, what was sent of all, and the run's
        // last words go below it, then the summary.
        const std::size_t done = rest.rfind("\r\nEksport zakończony pomyślnie\r\n");
        ASSERT_NE(done, std::string::npos) << rest;
        EXPECT_NE(rest.find("\r\nPodsumowanie: wysłano plików 4 ", done), std::string::npos)
            << rest;
        ASSERT_TRUE(rest.ends_with("\r\n")) << rest;
        const std::size_t last = rest.rfind('\r', done - 1);
        ASSERT_NE(last, std::string::npos);
        const std::string finalLine = rest.substr(last + 1, done - last - 1);
        EXPECT_TRUE(finalLine.starts_with("Wysłano plików: 4 z 4 | 300 KB z 300 KB | "))
            << finalLine;
        EXPECT_TRUE(Contains(finalLine, "/s | czas ")) << finalLine;
    }
}

// The window started where there is no display (over ssh, or a display that does not answer):
// one line in Polish that names the way without the window, and the code of a run that did not
// start, never the toolkit's abort.
TEST(CliCommandTest, WithoutADisplayTheWindowSaysSoInPolish) {
    TempDir data;
    CliOptions noDisplay;
    noDisplay.dataFolder = data.Path().string();
    CliOptions deadDisplay = noDisplay;
    deadDisplay.env = {"DISPLAY=:247"};
    const std::string message =
        "ovr-eksport: brak ekranu: nie można otworzyć okna programu; eksport bez okna: "
        "ovr-eksport --export PLIK_Z_OFERTAMI (więcej: ovr-eksport --help)\n";
    for (const auto& [args, options] : {std::pair{std::vector<std::string>{}, noDisplay},
                                        std::pair{std::vector<std::string>{"--history"}, noDisplay},
                                        std::pair{std::vector<std::string>{}, deadDisplay}}) {
        SCOPED_TRACE(options.env.empty() ? "no display" : "a display that does not answer");
        const CliOutcome r = RunCli(args, options);
        EXPECT_EQ(r.code, kExitUsage);
        EXPECT_EQ(r.err, message);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
