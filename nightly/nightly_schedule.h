// The system's scheduler that starts the nightly export: systemd's user timer
// "ovr-eksport-nightly.timer" on Linux, the Task Scheduler on Windows. The window reads and
// changes it here; nothing else in the program knows how a system schedules.
#pragma once

#include <string>

#include "nightly/nightly_plan.h"

struct NightlySchedule {
    NightlyPlan plan;          // as set now: the defaults when it was never set
    bool offersNamed = false;  // the offers file was named (else plan.offersFile is the default)
    std::string
        unavailable;  // why the scheduler cannot be used here, in plain words; empty: it can
};

NightlySchedule ReadNightlySchedule();

// Sets the scheduler to `plan`: the hour and the offers file are kept, the run switched on or
// off. Empty when done; else what went wrong, in the dialog's words, and everything is left
// as it was.
std::string WriteNightlySchedule(const NightlyPlan& plan);

// Lets the nightly export start while nobody is logged in, where the system stops a user's
// services at logout and lets a user change that for himself (systemd's lingering). Empty when
// it runs at night either way; else what the office must know and ask the administrator for,
// in plain words.
std::string LetRunWithoutLogin();
