// One whole export, run on a worker thread: settings snapshot, history, photo scan, the
// user's confirmation, connection, new and changed photos sent, vanished photos removed from
// the server (as the options allow), offers files sent, history written back.
//
// The run talks to its window only through ExportWindow. It watches CancelRequested at fixed
// points and leaves its outcome in ExportErrors, which the window reports once the thread
// has ended. The history file is rewritten only after a successful connection.
#pragma once

#include <cstdint>

class ExportWindow;

// Seconds a record of a vanished photo is kept when it could not be deleted (183 days).
inline constexpr int64_t HistoryKeepSeconds = 15811200;
// The month of the "only newer than" option (30.5 days).
inline constexpr int64_t SecondsPerMonth = 2635200;

// The export run; returns the thread's exit code, always 0.
unsigned RunExport(ExportWindow& window);
