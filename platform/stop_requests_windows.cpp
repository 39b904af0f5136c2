// Windows: the console's Ctrl+C, Ctrl+Break and its closing reach a handler on a thread of the
// system's. Returning TRUE keeps the process running while the run cancels; for the console's
// closing Windows ends the process a few seconds later anyway.
#include <windows.h>

#include <atomic>

#include "platform/stop_requests.h"

namespace {

std::atomic<void (*)()> g_onStop{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            if (void (*onStop)() = g_onStop.load()) {
                onStop();
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

void WatchStopRequests(void (*onStop)()) {
    g_onStop = onStop;
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void StopWatchingStopRequests() {
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    g_onStop = nullptr;
}

void EndProcessNow(int code) { ::ExitProcess(static_cast<UINT>(code)); }

// Windows has no signal for a reader that went away: the write fails, as wanted.
void KeepRunningOnBrokenPipes() {}
