// The nightly export's values, whatever the system that schedules it: the hour as typed, the
// next run, the offers file.
#include "nightly/nightly_plan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/local_time.h"
#include "tests/support/system_features.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(NightlyPlanTest, TheHourIsReadAsTyped) {
    // The accepted form is one or two hour digits, a colon or a dot, then exactly two minute
    // digits, with nothing before or after. So "3.40" gives 3 and 40, while "2:3" gives nothing.
    // Hours over 23 and minutes over 59 are refused, not wrapped round.
    struct Case {
        const char* text;
        std::optional<std::pair<int, int>> hour;
    } cases[] = {
        {"02:30", std::make_pair(2, 30)},
        {"2:30", std::make_pair(2, 30)},
        {"23:59", std::make_pair(23, 59)},
        {"00:00", std::make_pair(0, 0)},
        {"24:00", std::nullopt},
        {"12:60", std::nullopt},
        {"2:3", std::nullopt},
        {"230", std::nullopt},
        {" 2:30", std::nullopt},
        {"2:30 ", std::nullopt},
        {"-1:30", std::nullopt},
        {"02:30:00", std::nullopt},
        {"", std::nullopt},
        {"a2:30", std::nullopt},
        {"03.40", std::make_pair(3, 40)},
        {"3.40", std::make_pair(3, 40)},
        {"03.4", std::nullopt},
        {"03,40", std::nullopt},
        {"03:40.", std::nullopt},
        {"0.3:40", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseNightlyHour(c.text), c.hour);
    }
    // The text is padded to two digits on both sides, whatever form was typed.
    NightlyPlan plan;
    plan.hour = 4;
    plan.minute = 5;
    EXPECT_EQ(NightlyHourText(plan), "04:05");
}

// Sets the process's time zone to Warsaw so that the expected times hold on any machine, then puts
// the old one back. The C library caches the zone, so tzset follows each change of TZ.
class NightlyTimeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        OVR_SKIP_WITHOUT(kTimeZoneVariable);
        const char* tz = std::getenv("TZ");
        // Copied into a string at once, because changing TZ below may invalidate the pointer from
        // getenv.
        m_tz = tz ? tz : "";
        m_hadTz = tz != nullptr;
        SetEnvironment("TZ", "Europe/Warsaw");
        ::tzset();
    }
    void TearDown() override {
        m_hadTz ? SetEnvironment("TZ", m_tz) : UnsetEnvironment("TZ");
        ::tzset();
    }
    static std::time_t At(int year, int month, int day, int hour, int minute) {
        std::tm tm{};
        // std::tm counts years from 1900 and months from 0, so December 2026 becomes 126 and 11.
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        // Lets mktime work out whether summer time applies; a fixed value would shift the dates on
        // one side of the October change by an hour.
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    }
    std::string m_tz;
    // Tells an unset TZ from an empty one, which m_tz alone cannot: the first is removed again,
    // the second set back to empty.
    bool m_hadTz = false;
};

TEST_F(NightlyTimeTest, TheNextRunIsTheHourTodayOrTomorrow) {
    NightlyPlan plan;  // 02:30
    EXPECT_EQ(NextNightlyRun(plan, At(2026, 12, 17, 1, 0)), At(2026, 12, 17, 2, 30));
    // The next run is strictly later than the given time: at 02:30 exactly it is tomorrow's.
    EXPECT_EQ(NextNightlyRun(plan, At(2026, 12, 17, 2, 30)), At(2026, 12, 18, 2, 30));
    EXPECT_EQ(NextNightlyRun(plan, At(2026, 12, 31, 20, 0)), At(2027, 1, 1, 2, 30));
    // The night the clocks go back lasts 25 hours; the run is still at 02:30.
    const std::tm longNight = LocalTime(NextNightlyRun(plan, At(2026, 10, 24, 12, 0)));
    // That night 02:30 comes twice. The checks read only the local clock, so either of the two
    // would pass.
    EXPECT_EQ(longNight.tm_mday, 25);
    EXPECT_EQ(longNight.tm_hour * 60 + longNight.tm_min, 2 * 60 + 30);
    EXPECT_EQ(NightlyRunText(At(2026, 12, 18, 2, 30)), "18.12.2026 między 02:30 a 03:00");
    // The text gives a half-hour window with the date of its start, even when the window ends
    // after midnight.
    plan.hour = 23;
    plan.minute = 45;
    EXPECT_EQ(NightlyRunText(NextNightlyRun(plan, At(2026, 12, 17, 9, 0))),
              "17.12.2026 między 23:45 a 00:15");
}

TEST(NightlyPlanTest, AnOffersFileThatCannotBeReadKeepsThePlanOff) {
    TempDir dir;
    NightlyPlan plan;
    plan.enabled = true;
    plan.offersFile = dir.Write("oferty.xml", "<oferty/>");
    EXPECT_EQ(NightlyPlanProblem(plan), "");
    // A missing file, a folder, and a file that exists but has a line break in its name.
    for (const std::string& path :
         {dir / "brak.xml", dir.Path().string(), dir.Write("a\nb.xml", "x")}) {
        SCOPED_TRACE(path);
        plan.offersFile = path;
        EXPECT_TRUE(
            NightlyPlanProblem(plan).starts_with("Nie można użyć pliku z ofertami " + path + ": "))
            << NightlyPlanProblem(plan);
    }
    plan.enabled = false;  // switched off: the file does not matter
    EXPECT_EQ(NightlyPlanProblem(plan), "");
}

// The scheduler starts the run in a folder of its own: a relative path would name another file
// there, even one that exists here.
TEST(NightlyPlanTest, ARelativePathIsRefusedEvenWhenItNamesAFileHere) {
    TempDir dir;
    dir.Write("oferty.xml", "<oferty/>");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    NightlyPlan plan;
    plan.enabled = true;
    plan.offersFile = "oferty.xml";
    // Asked while the test's folder is still current, so the file can be found by this name and
    // the refusal is about the form of the path. The old folder is put back before the check,
    // since it is shared by the whole process.
    const std::string problem = NightlyPlanProblem(plan);
    std::filesystem::current_path(before);
    EXPECT_EQ(problem,
              "Nie można użyć pliku z ofertami oferty.xml: to nie jest pełna ścieżka pliku (od "
              "katalogu głównego); najprościej wybierz plik przyciskiem „Wybierz...”");
}

}  // namespace
