// The nightly export as the office sets it up in the window: on or off, the hour, the offers
// file. Where it is kept and how it is started is the system scheduler's business
// (platform/nightly_schedule.h); the rules on its values are here, once for every system.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <utility>

struct NightlyPlan {
    bool enabled = false;
    int hour = 2;  // the run starts at hour:minute, local time, up to kNightlySpreadMinutes later
    int minute = 30;
    std::string offersFile;  // the offers file sent with the photos; empty: photos only
};

// The scheduler starts the run up to this much after the hour, so that the agencies do not
// all log in to the portal in the same second.
inline constexpr int kNightlySpreadMinutes = 30;

// "2:30", "02:30", "23:05", "03.40" into hour and minute; nothing for anything else.
std::optional<std::pair<int, int>> ParseNightlyHour(const std::string& text);
// "02:30".
std::string NightlyHourText(const NightlyPlan& plan);

// What keeps `plan` from being switched on, as the dialog says it (the offers file missing,
// not a file...); empty when nothing does. A plan switched off is always fine.
std::string NightlyPlanProblem(const NightlyPlan& plan);

// When the run is next due after `now`: the plan's hour today, or else tomorrow.
std::time_t NextNightlyRun(const NightlyPlan& plan, std::time_t now);

// "18.12.2026 między 02:30 a 03:00".
std::string NightlyRunText(std::time_t due);
