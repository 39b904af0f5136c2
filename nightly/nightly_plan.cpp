/*
 * Turns the nightly plan's hour and offers file into texts, checks and due times, the same for
 * both schedulers. WriteNightlySchedule asks NightlyPlanProblem first and stores the hour as
 * NightlyHourText prints it; ReadNightlySchedule takes that text back through ParseNightlyHour.
 * Nothing is kept between calls.
 */
#include "nightly/nightly_plan.h"

#include <cstdio>
#include <string>

#include "base/utf8_path.h"
#include "platform/local_time.h"
#include "platform/regular_file.h"

std::optional<std::pair<int, int>> ParseNightlyHour(const std::string& text) {
    int hour = 0, minute = 0;
    // "02:30", and "02.30" as a Polish office writes an hour.
    const std::size_t colon = text.find_first_of(":.");
    // The separator stands at index 1 or 2 with exactly two characters after it: "2:30" has it at
    // 1 and size 4, while "2:3" and "02:30:00" fail.
    if (colon == std::string::npos || colon < 1 || colon > 2 || text.size() != colon + 3)
        return std::nullopt;
    // With digits alone left, and two at most in a part, std::stoi below cannot throw.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != colon && (text[i] < '0' || text[i] > '9')) return std::nullopt;
    hour = std::stoi(text.substr(0, colon));
    minute = std::stoi(text.substr(colon + 1));
    if (hour > 23 || minute > 59) return std::nullopt;
    return std::make_pair(hour, minute);
}

std::string NightlyHourText(const NightlyPlan& plan) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", plan.hour % 24, plan.minute % 60);
    return text;
}

std::string NightlyPlanProblem(const NightlyPlan& plan) {
    // An empty offers file passes even when enabled; WriteNightlySchedule refuses that case
    // itself.
    if (!plan.enabled || plan.offersFile.empty()) return {};
    // The scheduler keeps the name on one line, and starts the run in another folder than the
    // window's.
    std::string why;
    if (plan.offersFile.find_first_of("\r\n") != std::string::npos)
        why = "nazwa zawiera znak nowego wiersza";
    else if (!PathFromUtf8(plan.offersFile).is_absolute())
        why =
            "to nie jest pełna ścieżka pliku (od katalogu głównego); najprościej wybierz plik "
            "przyciskiem „Wybierz...”";
    else
        why = RegularFileProblem(plan.offersFile);
    if (why.empty()) return {};
    return "Nie można użyć pliku z ofertami " + plan.offersFile + ": " + why;
}

std::time_t NextNightlyRun(const NightlyPlan& plan, std::time_t now) {
    std::tm due = LocalTime(now);
    due.tm_hour = plan.hour;
    due.tm_min = plan.minute;
    due.tm_sec = 0;
    // -1 makes mktime work out whether summer time holds at the due hour, instead of trusting the
    // flag of `now`.
    due.tm_isdst = -1;
    std::time_t at = std::mktime(&due);
    // The very second of the hour counts as past: at 02:30:00 the next run is tomorrow's.
    if (at <= now) {
        // Tomorrow at the same hour, whatever the clock change in between.
        due = LocalTime(now);
        // mktime carries the overflow: 32 December becomes 1 January.
        due.tm_mday += 1;
        due.tm_hour = plan.hour;
        due.tm_min = plan.minute;
        due.tm_sec = 0;
        due.tm_isdst = -1;
        at = std::mktime(&due);
    }
    return at;
}

std::string NightlyRunText(std::time_t due) {
    const std::tm from = LocalTime(due);
    const std::tm to = LocalTime(due + kNightlySpreadMinutes * 60);
    char text[64];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d między %02d:%02d a %02d:%02d", from.tm_mday,
                  from.tm_mon + 1, from.tm_year + 1900, from.tm_hour, from.tm_min, to.tm_hour,
                  to.tm_min);
    return text;
}
