// The program as cron and timers run it: no terminal, a bare environment, output that becomes
// a mail only when something went wrong, and a journal that keeps every night's outcome.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "cli/command_line.h"
#include "tests/cli/cli_export_fixture.h"

namespace {

class UnattendedTest : public CliExportTest {
  protected:
    // Starts from the fixture's options, so the data folder and the rest stay as in the other
    // command line tests, and only the cron environment differs.
    CliOptions Cron() const {
        CliOptions o = Options();
        o.cron = true;
        return o;
    }
    // A journal that was never written reads as empty text, since reading is tried only when the
    // file exists. A search for forbidden text therefore also passes when there is no journal.
    std::string Journal() const {
        return fs::exists(m_data.Path() / "ovre.log") ? m_data.Read("ovre.log") : "";
    }
};

// The order of the cases matters: the refused login comes first and leaves a.jpg unsent, so the
// clean night still has a photo to send and its silence means something.
TEST_F(UnattendedTest, QuietMailsOnlyAFailedNight) {
    Photo("a.jpg", 100);
    const std::string offers = m_offers.Write("oferty.xml", "<oferty/>\n");
    struct Case {
        const char* what;
        std::string password;
        int code;
        std::string output;  // all cron would mail: standard output and error together
    } cases[] = {
        {"wrong password", "zle-haslo", kExitLoginRefused,
         kReportHead + "* Niepoprawne hasło\n" + kReportTail + "Szczegóły:\n  - serwer " +
             m_ftp.Address() +
             " odrzucił hasło: popraw je w Opcjach programu albo poleceniem ovr-eksport "
             "--configure\n"},
        {"a clean night", m_ftp.Password(), kExitOk, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewrites the settings before each run, so the two nights differ in nothing but the
        // password.
        WriteSettings(c.password);
        const CliOutcome r = Run({"--export", "--yes", "--quiet", offers}, Cron());
        EXPECT_EQ(r.code, c.code) << r.err;
        // Compares the whole output instead of searching it: one stray progress line or warning
        // would make cron mail a clean night.
        EXPECT_EQ(r.out + r.err, c.output);
    }
    // Empty output would also come from a run that did nothing; the photo on the server shows that
    // the quiet night did its work.
    EXPECT_TRUE(m_ftp.HasFile("a.jpg"));
}

// Two runs share one data folder, so the second entry has to be added after the first without
// replacing it.
TEST_F(UnattendedTest, EveryRunLeavesADatedEntryInTheJournal) {
    Photo("a.jpg", 100);
    Photo("b.jpg", 200);
    const std::string offers = m_offers.Write("oferty.xml", "<oferty/>\n");
    // This run sends 100 + 200 bytes of photos and the 10 bytes of the offers file, its newline
    // included: the 310 B expected in the first entry.
    EXPECT_EQ(Run({"--export", "--yes", offers}, Cron()).code, kExitOk);
    WriteSettings("zle-haslo");
    EXPECT_EQ(Run({"--export", "--yes", offers}, Cron()).code, kExitLoginRefused);

    const std::string journal = Journal();
    // Neither the right password, the wrong one nor the user name may reach the journal, whichever
    // way the login went.
    EXPECT_EQ(journal.find(m_ftp.Password()), std::string::npos) << journal;
    EXPECT_EQ(journal.find("zle-haslo"), std::string::npos) << journal;
    EXPECT_EQ(journal.find(m_ftp.User()), std::string::npos) << journal;
    // The date stands only before the starting time; the end of the run is given as a time alone.
    const std::string date = R"(== \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d – \d\d:\d\d:\d\d, )";
    // The match has to cover the whole journal, so an extra line or a third entry fails it. Paths
    // and times that vary are matched with [^\n], which keeps each pattern within its own line.
    const std::regex entries(
        date +
        "wiersz poleceń: bez błędów\n"
        "   zdjęcia: wysłane 2, odrzucone 0, przerwane lub nie wysłane 0; usunięte z "
        "serwera 0, pozostawione 0 \\(wstrzymane 0\\); pliki z ofertami: wysłane 1, nie "
        "wysłane 0; 310 B\n"
        "   wysłane: [^\n]+\n"
        "   plik z ofertami wysłany: [^\n]+/oferty\\.xml\n"
        "\\{[^\n]*\"outcome\":\"clean\"[^\n]*\\}\n\n" +
        date +
        "wiersz poleceń: z błędami: Niepoprawne hasło\n"
        "   zdjęcia: wysłane 0, .*; pliki z ofertami: wysłane 0, nie wysłane 1; 0 B\n"
        "   \\* Niepoprawne hasło\n"
        "   - serwer 127\\.0\\.0\\.1:\\d+ odrzucił hasło: popraw je w Opcjach programu albo "
        "poleceniem ovr-eksport --configure\n"
        "   plik z ofertami nie wysłany: [^\n]+/oferty\\.xml\n"
        "\\{[^\n]*\"errors\":512[^\n]*\"outcome\":\"errors\"[^\n]*\\}\n\n");
    EXPECT_TRUE(std::regex_match(journal, entries)) << journal;
}

// With descriptor 2 closed, the next file opened could get that number, and messages meant for
// standard error would land in it. The lock file, the settings and the journal are checked for
// such text.
TEST_F(UnattendedTest, AClosedStandardErrorNeverWritesIntoADataFile) {
    Photo("a.jpg", 100);
    const std::string settings = m_data.Read("ovre.cfg");
    CliOptions options = Cron();
    options.closeStandardError = true;
    EXPECT_EQ(Run({"--export", "--yes", m_offers.Write("oferty.xml", "<oferty/>")}, options).code,
              kExitOk);
    EXPECT_TRUE(m_ftp.HasFile("a.jpg"));
    // Throws if the lock file is absent, so this needs the file to remain after the run, and to be
    // empty.
    EXPECT_EQ(fs::file_size(m_data.Path() / "ovre.lock"), 0u);
    EXPECT_EQ(m_data.Read("ovre.cfg"), settings);
    EXPECT_EQ(Journal().find("Wysyłanie"), std::string::npos) << Journal();
}

TEST_F(UnattendedTest, ADryRunCreatesNothingAndARunWithNothingToSendSaysSo) {
    const fs::path missing = m_data.Path() / "nowy";
    CliOptions options = Cron();
    options.dataFolder = missing.string();  // also HOME: no folder of ours is there yet
    const CliOutcome dry = Run({"--dry-run"}, options);
    EXPECT_EQ(dry.code, kExitUsage) << dry.err;  // no settings there to look at
    EXPECT_FALSE(fs::exists(missing));

    // Fresh options lead back to the fixture's own folder, where settings exist; no photo was made
    // and no offers file is named, so the run succeeds with nothing to do.
    const CliOutcome r = Run({"--export", "--yes"}, Cron());
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_TRUE(r.err.ends_with("Podsumowanie: nie było nic do wysłania ani do usunięcia.\n"))
        << r.err;
}

TEST_F(UnattendedTest, VerboseShowsTheConversationButNeverThePassword) {
    Photo("a.jpg", 100);
    const CliOutcome r = Run({"--export", "--yes", "--verbose"}, Cron());  // checks the password
    EXPECT_EQ(r.code, kExitOk) << r.err;
    // Each text is looked for with its newline, so nothing may follow the asterisks on the PASS
    // line. The bare literals are wrapped in std::string because a braced list in a range-for
    // needs one element type.
    for (const std::string& line : {"ftp: * Connected to 127.0.0.1 (127.0.0.1) port " +
                                        std::to_string(m_ftp.Port()) + " (#0)",
                                    "ftp: > USER " + m_ftp.User(), std::string("ftp: > PASS ****"),
                                    std::string("ftp: > STOR a.jpg")})
        EXPECT_TRUE(Contains(r.err, line + "\n")) << line << "\n" << r.err;
    EXPECT_TRUE(Contains(r.err, "ftp: < 230")) << r.err;
}

}  // namespace
