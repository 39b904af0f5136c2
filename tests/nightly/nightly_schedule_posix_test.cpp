// The nightly export switched on and off through systemd's own systemctl, for a user made up for
// the test. No user manager can run on a machine that did not boot systemd, so the switch is
// tested with systemctl's offline mode (the unit files alone), and the refusal where no manager
// runs as the program meets it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "nightly/nightly_schedule.h"
#include "platform/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_session.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDropIn = "systemd/user/ovr-eksport-nightly.timer.d/ovr-eksport.conf";

class NightlyScheduleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (SystemdUnitsOfThisBuild().empty())
            GTEST_SKIP() << "the units are built with the window";
        if (!RunProgram({"systemctl", "--version"}).started) GTEST_SKIP() << "no systemctl";
    }
};

TEST_F(NightlyScheduleTest, TheTimerIsSwitchedOnAndOffWithTheHourAndTheOffersFile) {
    UserSession user(SystemdUnitsOfThisBuild(), true);
    NightlySchedule schedule = ReadNightlySchedule();
    EXPECT_EQ(schedule.unavailable, "");
    EXPECT_FALSE(schedule.plan.enabled);
    EXPECT_EQ(NightlyHourText(schedule.plan), "02:30");
    EXPECT_EQ(schedule.plan.offersFile, user.Home() / "oferty/oferty.xml");

    // A name with the characters an environment file treats specially.
    NightlyPlan plan;
    plan.enabled = true;
    plan.hour = 4;
    plan.minute = 15;
    plan.offersFile = user.Home().Write("oferty biura/\"nowe\" $HOME `x` \\ oferty.xml", "<o/>");
    ASSERT_EQ(WriteNightlySchedule(plan), "");
    EXPECT_EQ(UserSession::TimerState(), "enabled");
    EXPECT_TRUE(
        fs::is_symlink(user.Config("systemd/user/timers.target.wants/"
                                   "ovr-eksport-nightly.timer")));
    const std::string dropIn = user.Home().Read(".config/" + std::string(kDropIn));
    EXPECT_NE(dropIn.find("[Timer]\nOnCalendar=\nOnCalendar=*-*-* 04:15:00\n"), std::string::npos)
        << dropIn;
    // systemd reads the timer with its drop-in and takes the hour (the verdict on the service's
    // program, not installed here, does not matter).
    const ProgramRun verify =
        RunProgram({"systemd-analyze", "--user", "verify",
                    user.Home() / ".local/share/systemd/user/ovr-eksport-nightly.timer"});
    EXPECT_TRUE(verify.started);
    for (const char* complaint : {"calendar", "lacks value", "ovr-eksport.conf"})
        EXPECT_EQ(verify.output.find(complaint), std::string::npos) << verify.output;
    schedule = ReadNightlySchedule();
    EXPECT_TRUE(schedule.plan.enabled);
    EXPECT_EQ(NightlyHourText(schedule.plan), "04:15");
    EXPECT_EQ(schedule.plan.offersFile, plan.offersFile);

    plan.enabled = false;
    ASSERT_EQ(WriteNightlySchedule(plan), "");
    EXPECT_EQ(UserSession::TimerState(), "disabled");
    // The choices stay for the next time it is switched on.
    schedule = ReadNightlySchedule();
    EXPECT_FALSE(schedule.plan.enabled);
    EXPECT_EQ(NightlyHourText(schedule.plan), "04:15");
    EXPECT_EQ(schedule.plan.offersFile, plan.offersFile);
}

// The README's hand-written form of the file (no quotes) reads the same.
TEST_F(NightlyScheduleTest, AnOffersFileWrittenByHandIsRead) {
    UserSession user(SystemdUnitsOfThisBuild(), true);
    user.Home().Write(".config/ovr-eksport/nightly.env",
                      "OVR_EKSPORT_OFFERS=/home/biuro/moje oferty/oferty.xml  \n");
    EXPECT_EQ(ReadNightlySchedule().plan.offersFile, "/home/biuro/moje oferty/oferty.xml");
}

TEST_F(NightlyScheduleTest, WhereNothingCanBeScheduledNothingIsWritten) {
    TempDir offers;
    NightlyPlan plan;
    plan.enabled = true;
    plan.offersFile = offers.Write("oferty.xml", "<o/>");
    {  // no user manager runs (this machine, or a session over ssh)
        UserSession user(SystemdUnitsOfThisBuild(), false);
        const NightlySchedule schedule = ReadNightlySchedule();
        EXPECT_NE(schedule.unavailable.find("nie działają"), std::string::npos)
            << schedule.unavailable;
        EXPECT_EQ(WriteNightlySchedule(plan), schedule.unavailable);
        EXPECT_FALSE(fs::exists(user.Config("ovr-eksport")));
        EXPECT_FALSE(fs::exists(user.Config("systemd")));
    }
    {  // the program installed without its units
        UserSession user("", true);
        // In an office's words: what is missing, and whom to ask.
        const std::string why = ReadNightlySchedule().unavailable;
        EXPECT_NE(why.find("nie został zainstalowany z pakietu ovr-eksport"), std::string::npos)
            << why;
        EXPECT_NE(why.find("Poproś administratora"), std::string::npos) << why;
        EXPECT_NE(WriteNightlySchedule(plan), "");
        EXPECT_FALSE(fs::exists(user.Config("ovr-eksport")));
    }
}

// systemctl fails after the files were written: they go back to what they were, and the timer
// stays as it was.
TEST_F(NightlyScheduleTest, AFailedSwitchLeavesEverythingAsItWas) {
    UserSession user(SystemdUnitsOfThisBuild(), true);
    NightlyPlan plan;
    plan.enabled = true;
    plan.offersFile = user.Home().Write("oferty.xml", "<o/>");
    // Where the timer's link must go there is a file: enabling cannot make the link.
    user.Home().Write(".config/systemd/user/timers.target.wants", "");
    const std::string why = WriteNightlySchedule(plan);
    EXPECT_TRUE(
        why.starts_with("Nie udało się włączyć eksportu automatycznego (systemctl --user "
                        "enable: "))
        << why;
    EXPECT_FALSE(fs::exists(user.Config("ovr-eksport/nightly.env")));
    EXPECT_FALSE(fs::exists(user.Config(kDropIn)));
    EXPECT_EQ(UserSession::TimerState(), "disabled");

    // A plan that cannot be kept is refused before anything is touched.
    plan.offersFile = user.Home() / "brak.xml";
    EXPECT_NE(WriteNightlySchedule(plan).find("Nie można użyć pliku z ofertami"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(user.Config(kDropIn)));
}

}  // namespace
