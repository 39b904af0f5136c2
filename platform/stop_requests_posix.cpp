/*
 * Routes three termination signals through one handler to a callback held in an atomic pointer.
 */
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "platform/stop_requests.h"

namespace {

std::atomic<void (*)()> g_onStop{nullptr};

extern "C" void OnSignal(int) {
    if (void (*onStop)() = g_onStop.load()) onStop();
}

}  // namespace

void WatchStopRequests(void (*onStop)()) {
    g_onStop = onStop;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

void StopWatchingStopRequests() {
    // The default actions come back before the pointer is cleared; in the other order a signal
    // arriving in between would be swallowed.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
    g_onStop = nullptr;
}

void EndProcessNow(int code) { ::_exit(code); }

void KeepRunningOnBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }
