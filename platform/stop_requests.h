// What asks a command-line run to stop from outside: Ctrl+C, the terminal closing, a service
// manager's stop (SIGINT, SIGHUP and SIGTERM; on Windows Ctrl+C, Ctrl+Break and the console
// closing), and how a run ends at once when asked twice.
#pragma once

// `onStop` runs for each request, from a signal handler or a thread of the system's: it may
// only touch lock-free atomics, write to standard error and call EndProcessNow.
void WatchStopRequests(void (*onStop)());

// Back to the system's default: a request ends the process.
void StopWatchingStopRequests();

// Ends the process at once with `code`, running nothing else.
[[noreturn]] void EndProcessNow(int code);

// A reader that went away (a closed pipe) makes writes fail instead of ending the process.
void KeepRunningOnBrokenPipes();
