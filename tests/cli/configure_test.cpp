// Setting the program up without its window: --configure from a script and from a terminal
// session, under the options dialog's rules, then an export with the result; --show-settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>

#include "cli/command_line.h"
#include "settings/settings_file.h"
#include "settings/text_field.h"
#include "tests/cli/cli_export_fixture.h"
#include "tests/support/system_features.h"

namespace {

// Runs the real program to set it up, show its settings and export, then checks exit codes,
// printed text and the saved file. ConfigureTest removes ovre.cfg first, so each of its tests
// creates the settings it needs, mostly through --configure. Saved reads them back in the test's
// own process, independently of what the program printed. Where an export follows, it proves that
// the saved values really work against the test's FTP server. The test of repeated connections
// uses the base fixture directly, so nothing is removed there.
class ConfigureTest : public CliExportTest {
  protected:
    // The base goes first, so that a settings file it may write is gone afterwards. Removing a
    // file that does not exist is no error.
    void SetUp() override {
        CliExportTest::SetUp();
        std::filesystem::remove(m_data.Path() / "ovre.cfg");  // a machine never set up
    }
    // Reads the file anew on each call, over the defaults. A failed load is reported but does not
    // stop the test, so later comparisons may then fail as well.
    ExportSettings Saved() const {
        ExportSettings s;
        SetDefaults(s);
        EXPECT_TRUE(LoadSettings(s));
        return s;
    }
    // The caller supplies the line end too, since the text is passed on exactly as given.
    CliOptions WithInput(const std::string& input) const {
        CliOptions o = Options();
        o.input = input;
        return o;
    }
};

TEST_F(ConfigureTest, FromAScriptThenAnExport) {
    // The password goes in through standard input and ends with a line break, which must not
    // become part of it: the comparison with Saved below would show that.
    const CliOutcome r =
        Run({"--configure", "--login", m_ftp.User(), "--password-stdin", "--photo-folder",
             m_photos.Path().string(), "--server=" + m_ftp.Address(), "--no-search-subfolders"},
            WithInput(m_ftp.Password() + "\n"));
    // Everything below needs the saved settings, so a failure ends the test here.
    ASSERT_EQ(r.code, kExitOk) << r.err;
    ExportSettings s = Saved();
    EXPECT_EQ(TextOf(s.login), m_ftp.User());
    EXPECT_EQ(TextOf(s.password), m_ftp.Password());
    EXPECT_EQ(TextOf(s.photoFolder), m_photos.Path().string());
    EXPECT_EQ(TextOf(s.server), m_ftp.Address());
    EXPECT_EQ(s.searchSubfolders, 0u);

    // What is shown never holds the password.
    m_password = m_ftp.Password();
    const CliOutcome shown = Run({"--show-settings"});
    EXPECT_EQ(shown.code, kExitOk);
    // The spaces after the label are part of the expected text, so a change in the column width
    // breaks this line.
    EXPECT_TRUE(Contains(shown.out, "Login:                        " + m_ftp.User() + "\n"));
    EXPECT_TRUE(Contains(shown.out, "Hasło:                        (ustawione, nie pokazywane)"));

    Photo("p.jpg", 100);
    // Nothing but --yes is given, so the server, login, password and folder must all come from the
    // file just saved.
    EXPECT_EQ(Run({"--export", "--yes"}).code, kExitOk);
    EXPECT_TRUE(m_ftp.HasFile("p.jpg"));

    // A later change of one field keeps the others.
    ASSERT_EQ(Run({"--configure", "--only-newer", "6"}).code, kExitOk);
    // s is a copy of the earlier state and has to be read again. The single option "--only-newer
    // 6" must show up as three values: onlyNewer 1, newerMonths 6 and keepServerPhotos 1, although
    // no option given here names the last.
    s = Saved();
    EXPECT_EQ(TextOf(s.password), m_ftp.Password());
    EXPECT_EQ(s.onlyNewer, 1);
    EXPECT_EQ(s.newerMonths, 6);
    EXPECT_EQ(s.keepServerPhotos, 1);  // the dialog's rule
}

TEST_F(ConfigureTest, TheDialogsRefusals) {
    const std::string folder = m_photos.Path().string();
    // Each row is a first set-up with one thing wrong, so the message can only come from that. The
    // two rows with "/" differ in --no-search-subfolders: with subfolders the drive is refused
    // outright, without them it only lacks the consent given by --yes. The login of 63 characters
    // is one byte over the limit of 62.
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        std::string message;
    } cases[] = {
        {"no such folder",
         {"--configure", "--login", "biuro", "--password-stdin", "--photo-folder", "/nie/ma"},
         "tajne\n",
         "Niepoprawny katalog ze zdjęciami! (/nie/ma: nie ma takiego katalogu)"},
        {"a whole drive with its subfolders",
         {"--configure", "--login", "biuro", "--password-stdin", "--photo-folder", "/"},
         "tajne\n",
         "Niepoprawny katalog ze zdjęciami!"},
        {"a whole drive, not confirmed",
         {"--configure", "--login", "biuro", "--password-stdin", "--photo-folder", "/",
          "--no-search-subfolders"},
         "tajne\n",
         "Wybranie całego dysku jako katalogu\nmoże spowodować niestabilność programu! (zgoda: "
         "--yes)"},
        {"a short password",
         {"--configure", "--login", "biuro", "--password-stdin", "--photo-folder", folder},
         "ab\n",
         "Za krótkie hasło!"},
        {"no password on a first set-up",
         {"--configure", "--login", "biuro", "--photo-folder", folder},
         "",
         "pierwsze ustawienia wymagają hasła (--password-stdin)"},
        {"deleting photos along with several folders",
         {"--configure", "--login", "biuro", "--password-stdin", "--photo-folder", folder,
          "--multiple-folders", "--no-keep-server-photos"},
         "tajne\n",
         "--no-keep-server-photos nie działa z nimi"},
        {"a login longer than the field",
         {"--configure", "--login", std::string(63, 'x'), "--password-stdin", "--photo-folder",
          folder},
         "tajne\n",
         "login jest za długi (najwyżej 62 bajty)"},
    };
    // All rows share one data folder. A row that wrongly saved its settings would also fail the
    // file check of the rows after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CliOutcome r = Run(c.args, WithInput(c.input));
        EXPECT_EQ(r.code, kExitUsage);
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
        EXPECT_FALSE(std::filesystem::exists(m_data.Path() / "ovre.cfg"));
    }
    // The password never goes on the command line.
    EXPECT_EQ(Run({"--configure", "--password", "x"}).code, kExitUsage);
}

// What no export could use is refused, each with its reason, and the settings already saved
// stay as they were, byte for byte.
TEST_F(ConfigureTest, WhatNoExportCanUseIsRefusedAndTheSavedSettingsStay) {
    const std::string folder = m_photos.Path().string();
    ASSERT_EQ(Run({"--configure", "--login", "biuro", "--password-stdin", "--photo-folder", folder},
                  WithInput("tajne\n"))
                  .code,
              kExitOk);
    // The reference for every row below: the whole file is compared, so even a rewrite with one
    // changed byte is noticed.
    const std::string before = m_data.Read("ovre.cfg");
    // Starts with the closing quotation mark because the server's name is put in front: the row
    // for "host:0" expects „host:0” and then this text.
    const std::string notAServer =
        "” nie jest adresem serwera (podaj NAZWA, NAZWA:PORT z portem od 1 do 65535 albo "
        "[IPv6]:PORT)";
    const std::string control = "zawiera znak sterujący (np. tabulator albo znak końca wiersza)!";
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string message;
    };
    // A row names only the option under test; the other fields are already saved and valid. The
    // password of 63 letters is one byte too long.
    std::vector<Case> cases = {
        {{"--password-stdin"}, "taj\rne\n", "Hasło " + control},
        {{"--password-stdin"}, "taj\tne\n", "Hasło " + control},
        {{"--password-stdin"},
         std::string(63, 'h') + "\n",
         "hasło jest za długie (najwyżej 62 bajty)"},
        {{"--login="}, "", "Podaj login!"},
        {{"--login", "biu\tro"}, "", "Login " + control},
        {{"--login", "biuro\r"}, "", "Login " + control},
    };
    // Ports 0 and 65536 lie just outside the range. The others are a port that is no number, an
    // empty port, an unclosed bracket, a blank, a whole URL and a user name before the host.
    for (const char* server :
         {"host:0", "host:65536", "host:abc", "host:", "[::1", "a b", "ftp://host/", "user@host"})
        cases.push_back({{"--server", server}, "", "„" + std::string(server) + notAServer});
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--configure"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The last argument tells the server rows apart; the password rows all show
        // "--password-stdin".
        SCOPED_TRACE(args.back());
        const CliOutcome r = Run(args, WithInput(c.input));
        EXPECT_EQ(r.code, kExitUsage);
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
        EXPECT_EQ(m_data.Read("ovre.cfg"), before);
    }
    // What the rule allows goes through.
    for (const char* server : {"ftp.example.pl", "ftp.example.pl:2121", "[::1]:21", "127.0.0.1:1"})
        EXPECT_EQ(Run({"--configure", "--server", server}).code, kExitOk) << server;
}

TEST_F(ConfigureTest, OnATerminalEachFieldIsAskedAndThePasswordNeverShows) {
    OVR_SKIP_WITHOUT(kPseudoTerminals);
    CliOptions options = Options();
    options.terminal = true;
    const std::string folder = m_photos.Path().string();
    // Each answer is checked when given and asked again when wrong; nothing given is lost.
    CliProcess child({"--configure"}, options);
    // Needed beside the empty string, which is a real answer here: Enter alone.
    const std::string none = "\x01";  // a message: nothing typed after it
    // Each entry is a text to wait for, which occurrence of it, and the answer. The number matters
    // because a wrong answer brings the same prompt back: after "inne-haslo" does not match,
    // "Hasło: " must appear a second time. Without it the old prompt would match at once and the
    // answer would be typed too early. "Powtórz hasło: " does not add to that count, as its h is
    // small.
    const std::vector<std::tuple<std::string, int, std::string>> answers = {
        {"Katalog ze zdjęciami: ", 1, "/nie/ma"},
        {"/nie/ma: nie ma takiego katalogu)", 1, none},
        {"Katalog ze zdjęciami: ", 2, folder},
        {"Przeszukiwać także podkatalogi? (t/n)", 1, "t"},
        {"Login [portal]: ", 1, "biu\tro"},
        {"Login [portal]: ", 2, m_ftp.User()},
        {"Używam wielu folderów ze zdjęciami? (t/n)", 1, ""},
        {"Wysyłać tylko nowsze niż wybrana liczba miesięcy? (t/n)", 1, "n"},
        {"Nie kasować zdjęć z serwera? (t/n)", 1, "n"},
        // No password yet: Enter cannot keep one.
        {"Hasło: ", 1, m_ftp.Password()},
        {"Powtórz hasło: ", 1, "inne-haslo"},
        {"Hasła są różne!", 1, none},
        {"Hasło: ", 2, m_ftp.Password()},
        {"Powtórz hasło: ", 2, m_ftp.Password()},
    };
    // ASSERT stops at the first prompt that fails to come, as the later answers would land at the
    // wrong questions.
    for (const auto& [prompt, nth, text] : answers) {
        ASSERT_TRUE(child.WaitForText(prompt, 10s, nth)) << child.Output().out;
        if (text != none) child.Type(text + "\n");
    }
    const CliOutcome r = child.Wait(20s);
    EXPECT_EQ(r.code, kExitOk) << r.out;
    // Brought about by the login with a tab in it, given on purpose above.
    EXPECT_TRUE(Contains(r.out, "Login zawiera znak sterujący")) << r.out;
    // This prompt offers to keep a password, which a first set-up does not have.
    EXPECT_FALSE(Contains(r.out, "Hasło (Enter: bez zmiany)")) << r.out;
    EXPECT_FALSE(Contains(r.out, m_ftp.Password())) << r.out;
    EXPECT_EQ(TextOf(Saved().password), m_ftp.Password());
    EXPECT_EQ(TextOf(Saved().login), m_ftp.User());
    EXPECT_EQ(TextOf(Saved().photoFolder), folder);

    // Now a password exists: Enter keeps it.
    CliProcess again({"--configure"}, options);
    // Parts of prompts, each different from the others. "Login [" stops before the value in
    // brackets, which was "portal" in the first run and need not be now.
    for (const std::string prompt :
         {"Katalog ze zdjęciami", "podkatalogi? (t/n)", "Login [", "folderów ze zdjęciami? (t/n)",
          "miesięcy? (t/n)", "z serwera? (t/n)", "Hasło (Enter: bez zmiany): "}) {
        ASSERT_TRUE(again.WaitForText(prompt, 10s)) << again.Output().out;
        again.Type("\n");
    }
    EXPECT_EQ(again.Wait(20s).code, kExitOk) << again.Output().out;
    // Enter was the only answer to every question, so the password can only be the one saved
    // before.
    EXPECT_EQ(TextOf(Saved().password), m_ftp.Password());
    // The server is not asked about (the window shows it read-only); a script may set it.
    ASSERT_EQ(Run({"--configure", "--server=" + m_ftp.Address()}).code, kExitOk);
    Photo("p.jpg", 100);
    EXPECT_EQ(Run({"--export", "--yes"}).code, kExitOk);
    EXPECT_TRUE(m_ftp.HasFile("p.jpg"));
}

// A night whose network is not up yet: the run tries again within itself, holding the data
// folder, a few seconds apart here; a refused password is never tried again.
TEST_F(CliExportTest, AConnectionIsTriedAgainALoginRefusalIsNot) {
    Photo("p.jpg", 100);
    FtpFaults down;
    // The outage is longer than one delay of 1 second, but three retries wait at least 3 seconds
    // in all, so the run should outlast it.
    down.downSeconds = 1.5;
    m_ftp.SetFaults(down);
    const CliOutcome r = Run({"--export", "--yes", "--retries=3", "--retry-delay=1"});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_TRUE(Contains(r.err, "Ponowna próba połączenia za 0:01.")) << r.err;
    EXPECT_TRUE(m_ftp.HasFile("p.jpg"));

    WriteSettings("złe-hasło");
    // The server's record already holds the logins of the first run, so only the difference
    // counts.
    const int logins = static_cast<int>(m_ftp.Commands("PASS").size());
    const CliOutcome refused = Run({"--export", "--yes", "--retries=3", "--retry-delay=1"});
    EXPECT_EQ(refused.code, kExitLoginRefused);
    // Exactly one more login in spite of --retries=3: a count of 1 before must be 2 now.
    EXPECT_EQ(m_ftp.Commands("PASS").size(), static_cast<std::size_t>(logins + 1));
    EXPECT_FALSE(Contains(refused.err, "Ponowna próba")) << refused.err;
}

}  // namespace

// Settings written by another tool may hold any bytes: --show-settings shows them escaped, never
// a line break or a terminal escape raw.
TEST_F(ConfigureTest, ShownSettingsNeverReachTheTerminalRaw) {
    // Saved directly, because --configure would refuse a login with a control character and the
    // bytes would never reach the file.
    ExportSettings s;
    SetDefaults(s);
    // Printed raw, the line break would make the rest look like a line of its own, and the escape
    // sequence would set the terminal's title. The one in the login below would clear the screen.
    SetTextField(s.photoFolder, "/zdjęcia/a\n== 01.01.2031\x1b]0;x\x07");
    SetTextField(s.login, "biuro\x1b[2J");
    ASSERT_TRUE(SaveSettings(s));
    const CliOutcome shown = Run({"--show-settings"});
    EXPECT_EQ(shown.code, kExitOk);
    // A line break is shown as a backslash and n, other control bytes as \x with two capital hex
    // digits: 0x1B becomes \x1B. The Polish letters pass unchanged.
    EXPECT_TRUE(Contains(shown.out,
                         "Katalog ze zdjęciami:         /zdjęcia/a\\n== "
                         "01.01.2031\\x1B]0;x\\x07\n"))
        << shown.out;
    EXPECT_TRUE(Contains(shown.out, "Login:                        biuro\\x1B[2J\n")) << shown.out;
    // Without the cast, bytes of Polish letters could be negative: 0xC4, the first byte of ę, is
    // -60 as a signed char and would fail the comparison.
    for (char c : shown.out) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20);
}
