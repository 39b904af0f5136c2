// --configure on a terminal and the signals a terminal sends: the echo is never left off.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "cli/command_line.h"
#include "settings/settings_file.h"
#include "settings/text_field.h"
#include "tests/cli/cli_export_fixture.h"
#include "tests/support/system_features.h"

namespace {

class ConfigurePosixTest : public CliExportTest {
  protected:
    void SetUp() override {
        CliExportTest::SetUp();
        std::filesystem::remove(m_data.Path() / "ovre.cfg");  // a machine never set up
    }
};

// A stop request at the hidden password prompt ends the program with the terminal's echo back
// on; --password-stdin typed on a terminal asks without echo too.
TEST_F(ConfigurePosixTest, AStopAtThePasswordPromptLeavesTheEchoOn) {
    OVR_SKIP_WITHOUT(kPseudoTerminals);
    CliOptions options = Options();
    options.terminal = true;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        CliProcess child({"--configure", "--login", "biuro", "--password-stdin", "--photo-folder",
                          m_photos.Path().string()},
                         options);
        ASSERT_TRUE(child.WaitForText("Hasło: ", 10s)) << child.Output().out;
        EXPECT_FALSE(child.TerminalEchoes());
        child.Signal(signal);
        EXPECT_EQ(child.Wait(20s).code, 128 + signal);
        EXPECT_TRUE(child.TerminalEchoes());
        EXPECT_FALSE(std::filesystem::exists(m_data.Path() / "ovre.cfg"));
    }
    CliProcess typed({"--configure", "--login", "biuro", "--password-stdin", "--photo-folder",
                      m_photos.Path().string()},
                     options);
    ASSERT_TRUE(typed.WaitForText("Hasło: ", 10s)) << typed.Output().out;
    typed.Type("tajne-haslo\n");
    const CliOutcome r = typed.Wait(20s);
    EXPECT_EQ(r.code, kExitOk) << r.out;
    EXPECT_FALSE(Contains(r.out, "tajne-haslo")) << r.out;
    ExportSettings saved;
    SetDefaults(saved);
    ASSERT_TRUE(LoadSettings(saved));
    EXPECT_EQ(TextOf(saved.password), "tajne-haslo");
}

}  // namespace
