#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <iterator>
#include <string_view>

#include "platform/terminal.h"

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

// A failed write is the caller's to judge: an export must not stop because nobody reads its
// report any more.
bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::size_t TerminalColumns(int fd, std::size_t fallback) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return fallback;
}

int ReadByteWithin(int fd, int timeoutMs, char* c) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready < 0) return errno == EINTR ? 0 : -1;
    if (ready == 0) return 0;
    ssize_t n;
    do n = ::read(fd, c, 1);
    while (n < 0 && errno == EINTR);
    return n == 1 ? 1 : -1;
}

std::optional<std::string> ReadLine(int fd) {
    std::string line;
    for (;;) {
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
        if (c == '\n') break;
        line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

namespace {

// The terminal as it was before the echo went off, for a stop request to put back.
int g_quietFd = -1;
termios g_beforeQuiet{};

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A stop request at the hidden prompt: the echo back on, then the signal's own ending.
extern "C" void RestoreEchoAndStop(int signal) {
    if (g_quietFd >= 0) ::tcsetattr(g_quietFd, TCSANOW, &g_beforeQuiet);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

std::optional<std::string> AskWithoutEcho(int in, int out, const std::string& prompt) {
    termios saved{};
    const bool terminal = ::tcgetattr(in, &saved) == 0;
    struct sigaction before[std::size(kStopSignals)] = {};
    if (terminal) {
        g_beforeQuiet = saved;
        g_quietFd = in;
        struct sigaction restore {};
        restore.sa_handler = RestoreEchoAndStop;
        sigemptyset(&restore.sa_mask);
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
            ::sigaction(kStopSignals[i], &restore, &before[i]);
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;  // the line break still shows, so the next text starts afresh
        // Nothing typed so far is thrown away: a line typed ahead is read as it comes.
        ::tcsetattr(in, TCSANOW, &quiet);
    }
    WriteAll(out, prompt);
    std::optional<std::string> line = ReadLine(in);
    if (terminal) {
        ::tcsetattr(in, TCSANOW, &saved);
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
            ::sigaction(kStopSignals[i], &before[i], nullptr);
        g_quietFd = -1;
    }
    return line;
}
