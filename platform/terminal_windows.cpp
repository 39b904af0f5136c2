// Windows: a console is written and read in UTF-16 (so Polish letters come through whatever its
// code page); a pipe or a file gets and gives the bytes as they are.
#include <io.h>

#include <chrono>
#include <thread>

#include "platform/terminal.h"
#include "platform/win32_text.h"

namespace {

HANDLE HandleOf(int fd) {
    switch (fd) {
        case kStandardInput:
            return ::GetStdHandle(STD_INPUT_HANDLE);
        case kStandardOutput:
            return ::GetStdHandle(STD_OUTPUT_HANDLE);
        case kStandardError:
            return ::GetStdHandle(STD_ERROR_HANDLE);
        default:
            return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    }
}

bool IsConsole(HANDLE h) {
    DWORD mode = 0;
    return h && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode);
}

// One line typed on the console, without its line break.
std::optional<std::string> ReadConsoleLine(HANDLE h) {
    std::wstring line;
    for (;;) {
        wchar_t c;
        DWORD got = 0;
        if (!::ReadConsoleW(h, &c, 1, &got, nullptr) || got == 0)
            return line.empty() ? std::nullopt : std::optional<std::string>(Utf8(line));
        if (c == L'\n') break;
        if (c == 26 && line.empty()) return std::nullopt;  // Ctrl+Z: the end of the input
        line += c;
    }
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    return Utf8(line);
}

}  // namespace

bool IsTerminal(int fd) { return IsConsole(HandleOf(fd)); }

bool WriteAll(int fd, std::string_view text) {
    const HANDLE h = HandleOf(fd);
    if (!h || h == INVALID_HANDLE_VALUE) return false;
    if (IsConsole(h)) {
        const std::wstring wide = Utf16(text);
        DWORD written = 0;
        return ::WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &written,
                               nullptr) != 0;
    }
    while (!text.empty()) {
        DWORD written = 0;
        if (!::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written == 0)
            return false;
        text.remove_prefix(written);
    }
    return true;
}

std::size_t TerminalColumns(int fd, std::size_t fallback) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(HandleOf(fd), &info)) return fallback;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<std::size_t>(columns) : fallback;
}

int ReadByteWithin(int fd, int timeoutMs, char* c) {
    // A console gives a whole line at once (after Enter): its bytes come one by one from here.
    static thread_local std::string pending;
    if (!pending.empty()) {
        *c = pending.front();
        pending.erase(0, 1);
        return 1;
    }
    const HANDLE h = HandleOf(fd);
    if (!h || h == INVALID_HANDLE_VALUE) return -1;
    if (::GetFileType(h) == FILE_TYPE_PIPE) {
        // A pipe says how much waits in it; nothing arrives while it is looked at.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            DWORD waiting = 0;
            if (!::PeekNamedPipe(h, nullptr, 0, nullptr, &waiting, nullptr)) return -1;
            if (waiting > 0) break;
            if (std::chrono::steady_clock::now() >= end) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } else if (IsConsole(h) &&
               ::WaitForSingleObject(h, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) {
        return 0;
    }
    if (IsConsole(h)) {
        const std::optional<std::string> line = ReadConsoleLine(h);
        if (!line) return -1;
        pending = *line + '\n';
        return ReadByteWithin(fd, 0, c);
    }
    DWORD got = 0;
    return ::ReadFile(h, c, 1, &got, nullptr) && got == 1 ? 1 : -1;
}

std::optional<std::string> ReadLine(int fd) {
    const HANDLE h = HandleOf(fd);
    if (IsConsole(h)) return ReadConsoleLine(h);
    std::string line;
    for (;;) {
        char c;
        DWORD got = 0;
        if (!::ReadFile(h, &c, 1, &got, nullptr) || got == 0)
            return line.empty() ? std::nullopt : std::optional<std::string>(line);
        if (c == '\n') break;
        line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

namespace {

// The console as it was before the echo went off, for a stop request to put back.
HANDLE g_quietConsole = nullptr;
DWORD g_beforeQuiet = 0;

// Ctrl+C, Ctrl+Break or the console closing at the hidden prompt: the echo back on, then the
// next handler (the system's ends the process).
BOOL WINAPI RestoreEcho(DWORD) {
    if (g_quietConsole) ::SetConsoleMode(g_quietConsole, g_beforeQuiet);
    return FALSE;
}

}  // namespace

std::optional<std::string> AskWithoutEcho(int in, int out, const std::string& prompt) {
    const HANDLE h = HandleOf(in);
    DWORD saved = 0;
    const bool console = ::GetConsoleMode(h, &saved) != 0;
    if (console) {
        g_quietConsole = h;
        g_beforeQuiet = saved;
        ::SetConsoleCtrlHandler(RestoreEcho, TRUE);
        ::SetConsoleMode(h, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    WriteAll(out, prompt);
    std::optional<std::string> line = ReadLine(in);
    if (console) {
        ::SetConsoleMode(h, saved);
        ::SetConsoleCtrlHandler(RestoreEcho, FALSE);
        g_quietConsole = nullptr;
        WriteAll(out, "\n");  // the Enter typed did not show
    }
    return line;
}
