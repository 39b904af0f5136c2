#include <errno.h>
#include <termios.h>
#include <unistd.h>

#include <string_view>

#include "platform/terminal.h"

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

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

std::optional<std::string> AskWithoutEcho(int in, int out, const std::string& prompt) {
    termios saved{};
    const bool terminal = ::tcgetattr(in, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;  // the line break still shows, so the next text starts afresh
        // Nothing typed so far is thrown away: a line typed ahead is read as it comes.
        ::tcsetattr(in, TCSANOW, &quiet);
    }
    for (std::string_view rest = prompt; !rest.empty();) {
        const ssize_t n = ::write(out, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    std::optional<std::string> line = ReadLine(in);
    if (terminal) ::tcsetattr(in, TCSANOW, &saved);
    return line;
}
