// Setting the program up without its window: --configure from a script and from a terminal
// session, under the options dialog's rules, then an export with the result; --show-settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/command_line.h"
#include "settings/settings_file.h"
#include "settings/text_field.h"
#include "tests/cli/cli_export_fixture.h"
#include "tests/support/system_features.h"

namespace {

class ConfigureTest : public CliExportTest {
  protected:
    void SetUp() override {
        CliExportTest::SetUp();
        std::filesystem::remove(m_data.Path() / "ovre.cfg");  // a machine never set up
    }
    ExportSettings Saved() const {
        ExportSettings s;
        SetDefaults(s);
        EXPECT_TRUE(LoadSettings(s));
        return s;
    }
    CliOptions WithInput(const std::string& input) const {
        CliOptions o = Options();
        o.input = input;
        return o;
    }
};

TEST_F(ConfigureTest, FromAScriptThenAnExport) {
    const CliOutcome r =
        Run({"--configure", "--login", m_ftp.User(), "--password-stdin", "--photo-folder",
             m_photos.Path().string(), "--server=" + m_ftp.Address(), "--no-search-subfolders"},
            WithInput(m_ftp.Password() + "\n"));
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
    EXPECT_TRUE(Contains(shown.out, "Login:                        " + m_ftp.User() + "\n"));
    EXPECT_TRUE(Contains(shown.out, "Hasło:                        (ustawione, nie pokazywane)"));

    Photo("p.jpg", 100);
    EXPECT_EQ(Run({"--export", "--yes"}).code, kExitOk);
    EXPECT_TRUE(m_ftp.HasFile("p.jpg"));

    // A later change of one field keeps the others.
    ASSERT_EQ(Run({"--configure", "--only-newer", "6"}).code, kExitOk);
    s = Saved();
    EXPECT_EQ(TextOf(s.password), m_ftp.Password());
    EXPECT_EQ(s.onlyNewer, 1);
    EXPECT_EQ(s.newerMonths, 6);
    EXPECT_EQ(s.keepServerPhotos, 1);  // the dialog's rule
}

TEST_F(ConfigureTest, TheDialogsRefusals) {
    const std::string folder = m_photos.Path().string();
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
         "login jest za długi (najwyżej 62 bajtów)"},
    };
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

TEST_F(ConfigureTest, OnATerminalEachFieldIsAskedAndThePasswordNeverShows) {
    OVR_SKIP_WITHOUT(kPseudoTerminals);
    CliOptions options = Options();
    options.terminal = true;
    CliProcess child({"--configure"}, options);
    const std::string folder = m_photos.Path().string();
    auto answer = [&](const std::string& prompt, const std::string& text) {
        ASSERT_TRUE(child.WaitForText(prompt, 10s)) << child.Output().out;
        child.Type(text + "\n");
    };
    answer("Katalog ze zdjęciami", folder);
    answer("Przeszukiwać także podkatalogi? (t/n)", "t");
    answer("Login [portal]: ", m_ftp.User());
    answer("Używam wielu folderów ze zdjęciami? (t/n)", "");
    answer("Wysyłać tylko nowsze niż wybrana liczba miesięcy? (t/n)", "n");
    answer("Nie kasować zdjęć z serwera? (t/n)", "n");
    answer("Hasło (Enter: bez zmiany): ", m_ftp.Password());
    answer("Powtórz hasło: ", "inne-haslo");
    const CliOutcome refused = child.Wait(20s);
    EXPECT_EQ(refused.code, kExitUsage);
    EXPECT_TRUE(Contains(refused.out, "Hasła są różne!")) << refused.out;
    EXPECT_FALSE(Contains(refused.out, m_ftp.Password())) << refused.out;

    CliProcess again({"--configure"}, options);
    for (const auto& [prompt, text] : std::vector<std::pair<std::string, std::string>>{
             {"Katalog ze zdjęciami", folder},
             {"podkatalogi? (t/n)", ""},
             {"Login [portal]: ", m_ftp.User()},
             {"folderów ze zdjęciami? (t/n)", ""},
             {"miesięcy? (t/n)", ""},
             {"z serwera? (t/n)", ""},
             {"Hasło (Enter: bez zmiany): ", m_ftp.Password()},
             {"Powtórz hasło: ", m_ftp.Password()}}) {
        ASSERT_TRUE(again.WaitForText(prompt, 10s)) << again.Output().out;
        again.Type(text + "\n");
    }
    const CliOutcome r = again.Wait(20s);
    EXPECT_EQ(r.code, kExitOk) << r.out;
    EXPECT_FALSE(Contains(r.out, m_ftp.Password())) << r.out;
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
    down.downSeconds = 1.5;
    m_ftp.SetFaults(down);
    const CliOutcome r = Run({"--export", "--yes", "--retries=3", "--retry-delay=1"});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_TRUE(Contains(r.err, "Ponowna próba połączenia za 0:01.")) << r.err;
    EXPECT_TRUE(m_ftp.HasFile("p.jpg"));

    WriteSettings("złe-hasło");
    const int logins = static_cast<int>(m_ftp.Commands("PASS").size());
    const CliOutcome refused = Run({"--export", "--yes", "--retries=3", "--retry-delay=1"});
    EXPECT_EQ(refused.code, kExitLoginRefused);
    EXPECT_EQ(m_ftp.Commands("PASS").size(), static_cast<std::size_t>(logins + 1));
    EXPECT_FALSE(Contains(refused.err, "Ponowna próba")) << refused.err;
}

}  // namespace
