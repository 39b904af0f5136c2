// The system's scheduler that starts the nightly export: systemd's user timer
// "ovr-eksport-nightly.timer" on Linux, the Task Scheduler on Windows. The window reads and
// changes it here; nothing else in the program knows how a system schedules.
#pragma once

#include <string>

#include "nightly/nightly_plan.h"

struct NightlySchedule {
    NightlyPlan plan;  // as set now: the defaults when it was never set
    std::string
        unavailable;  // why the scheduler cannot be used here, in plain words; empty: it can
};

NightlySchedule ReadNightlySchedule();

// Sets the scheduler to `plan`: the hour and the offers file are kept, the run switched on or
// off. Empty when done; else what went wrong, in the dialog's words, and everything is left
// as it was.
std::string WriteNightlySchedule(const NightlyPlan& plan);
