// Windows (under Wine): the program started with CreateProcessW, its standard output and error
// on pipes, the environment without a display's variables and with the test's data folder. No
// pseudo-terminal, no cron, no signals here: those tests are POSIX ones.
#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "tests/cli/cli_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// Starts the tested program as a child process with its three standard streams on pipes and
// collects what it prints. The constructor builds the command line and environment, writes the
// whole input, and keeps the process and the two read ends as integers, where -1 marks one already
// closed. Pump moves waiting bytes into m_outcome; WaitForText and Wait both work by calling it,
// so output is gathered only while one of them runs. Wait also fetches the exit code and gives up
// the process handle, which leaves the destructor nothing to kill.
std::wstring Wide(const std::string& text) {
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // The first call only counted the UTF-16 units needed; the length is passed explicitly, so no
    // terminating null is counted. Empty text gives 0 and so an empty string.
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// A path of the build (a Linux one: the test was built on Linux) as Wine names it.
std::wstring WindowsPath(std::string path) {
    // Only a path from the root is changed: "/tmp/a" becomes "Z:\tmp\a". Others are just widened.
    if (!path.empty() && path.front() == '/') {
        for (char& c : path)
            if (c == '/') c = '\\';
        path = "Z:" + path;
    }
    return Wide(path);
}

// Quotes one argument so that the usual Windows argv splitting gives it back unchanged, since
// CreateProcessW takes a single string and not a list.
std::wstring Quoted(const std::wstring& arg) {
    // An empty argument must go on to become "" or the child would not see it at all. Backslashes
    // alone need no quoting, as they are special only before a quote.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and one more escapes the quote itself: one
        // backslash and a quote become three backslashes and a quote. Before other characters the
        // count is written as it was.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // Trailing backslashes are doubled, or the last would escape the closing quote.
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// This process's environment without a display's variables and the data folder's, then the
// test's own.
std::wstring EnvironmentBlock(const CliOptions& options) {
    std::wstring block;
    wchar_t* all = ::GetEnvironmentStringsW();
    // Entries lie one after another, each ended by a null; an empty one ends the block.
    for (const wchar_t* e = all; *e; e += wcslen(e) + 1) {
        const std::wstring_view entry = e;
        bool removed = false;
        // The "=" is part of each name, so QT_QPA_PLATFORMTHEME, for one, is kept.
        for (const wchar_t* name :
             {L"DISPLAY=", L"WAYLAND_DISPLAY=", L"QT_QPA_PLATFORM=", L"OVR_EKSPORT_SHARED_DIR="})
            removed = removed || entry.starts_with(name);
        if (!removed) block.append(entry).push_back(L'\0');
    }
    ::FreeEnvironmentStringsW(all);
    block.append(L"OVR_EKSPORT_SHARED_DIR=" + Wide(options.dataFolder)).push_back(L'\0');
    for (const std::string& e : options.env) block.append(Wide(e)).push_back(L'\0');
    // The extra null after the last entry's own ends the whole block.
    block.push_back(L'\0');
    return block;
}

HANDLE Handle(long long h) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h)); }

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& args, const CliOptions& options) {
    if (options.terminal || options.cron || options.noFileOverride || options.closeStandardError)
        throw std::runtime_error("a POSIX-only way of starting the program");
    std::wstring commandLine = Quoted(WindowsPath(OVR_EKSPORT_EXE));
    for (const std::string& a : args) commandLine += L" " + Quoted(Wide(a));
    std::wstring environment = EnvironmentBlock(options);

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite, inRead, inWrite;
    if (!::CreatePipe(&outRead, &outWrite, &inherit, 0) ||
        !::CreatePipe(&errRead, &errWrite, &inherit, 0) ||
        !::CreatePipe(&inRead, &inWrite, &inherit, 1 << 16))
        throw std::runtime_error("pipe failed");
    // The child must not inherit our ends: holding a copy of inWrite, it would never see its input
    // end.
    for (HANDLE ours : {outRead, errRead, inWrite})
        ::SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
    // Nobody reads yet, so the input should fit the 64 KiB asked for above; a write beyond the
    // buffer would wait for a reader.
    DWORD written = 0;
    if (!options.input.empty())
        ::WriteFile(inWrite, options.input.data(), static_cast<DWORD>(options.input.size()),
                    &written, nullptr);
    ::CloseHandle(inWrite);

    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = inRead;
    start.hStdOutput = outWrite;
    start.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    const std::wstring folder = options.cwd.empty() ? std::wstring() : WindowsPath(options.cwd);
    // The command line is passed as a writable buffer because CreateProcessW may change it. The
    // Unicode flag must match the wide environment block, and TRUE lets the pipe handles through.
    const BOOL created =
        ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                         CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                         folder.empty() ? nullptr : folder.c_str(), &start, &process);
    // The child has its own copies. If ours stayed open, the output pipes would not end with the
    // program and Pump would not notice its exit.
    for (HANDLE theirs : {inRead, outWrite, errWrite}) ::CloseHandle(theirs);
    m_out = reinterpret_cast<intptr_t>(outRead);
    m_err = reinterpret_cast<intptr_t>(errRead);
    if (!created) throw std::runtime_error("cannot start the program");
    ::CloseHandle(process.hThread);
    m_pid = reinterpret_cast<intptr_t>(process.hProcess);
}

CliProcess::~CliProcess() {
    if (m_pid != -1) {
        ::TerminateProcess(Handle(m_pid), 1);
        ::WaitForSingleObject(Handle(m_pid), INFINITE);
        ::CloseHandle(Handle(m_pid));
    }
    if (m_out != -1) ::CloseHandle(Handle(m_out));
    if (m_err != -1) ::CloseHandle(Handle(m_err));
}

// Returns false once both pipes have ended, otherwise true, either after new output or when waitMs
// runs out.
bool CliProcess::Pump(int waitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        bool got = false;
        for (long long* pipe : {&m_out, &m_err}) {
            if (*pipe == -1) continue;
            DWORD waiting = 0;
            // Peeking comes first because ReadFile on an empty pipe would block and starve the
            // other one.
            if (!::PeekNamedPipe(Handle(*pipe), nullptr, 0, nullptr, &waiting, nullptr)) {
                ::CloseHandle(Handle(*pipe));  // the program has gone: the pipe ended
                *pipe = -1;
                continue;
            }
            if (waiting == 0) continue;
            // One round takes at most 4096 bytes from a pipe: 10000 waiting bytes need three
            // calls, the last reading 1808.
            char buf[4096];
            DWORD n = 0;
            if (::ReadFile(Handle(*pipe), buf, std::min<DWORD>(waiting, sizeof buf), &n, nullptr)) {
                (pipe == &m_out ? m_outcome.out : m_outcome.err).append(buf, n);
                got = true;
            }
        }
        if (m_out == -1 && m_err == -1) return false;
        if (got || Clock::now() >= deadline) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool CliProcess::WaitForText(const std::string& text, std::chrono::milliseconds timeout, int nth) {
    const auto deadline = Clock::now() + timeout;
    auto shown = [&] {
        int n = 0;
        // Searches standard error only and steps by one, so overlapping matches count: "aa" is
        // found twice in "aaa".
        for (std::size_t at = m_outcome.err.find(text); at != std::string::npos;
             at = m_outcome.err.find(text, at + 1))
            ++n;
        return n >= nth;
    };
    for (;;) {
        if (shown()) return true;
        if (Clock::now() >= deadline || !Pump(20)) return shown();
    }
}

bool CliProcess::TerminalEchoes() const { return true; }

// The input pipe was closed in the constructor, so there is nowhere to type to.
void CliProcess::Type(const std::string&) {}

void CliProcess::Signal(int) {}

CliOutcome CliProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Output is drained before the exit is awaited: a child blocked on a full pipe would never
    // exit.
    while (Clock::now() < deadline && Pump(50)) {
    }
    if (m_pid != -1) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        DWORD code = 0;
        // The exit gets only the time left, cut to 0 when the deadline has passed, as a negative
        // number would turn into a huge DWORD.
        if (::WaitForSingleObject(Handle(m_pid), static_cast<DWORD>(std::max<long long>(
                                                     0, left.count()))) == WAIT_OBJECT_0 &&
            ::GetExitCodeProcess(Handle(m_pid), &code)) {
            m_outcome.code = static_cast<int>(code);
        } else {
            ::TerminateProcess(Handle(m_pid), 1);
            ::WaitForSingleObject(Handle(m_pid), INFINITE);
            m_outcome.code = -1;
        }
        ::CloseHandle(Handle(m_pid));
        // A second Wait skips this block and returns the same outcome.
        m_pid = -1;
    }
    return m_outcome;
}

CliOutcome RunCli(const std::vector<std::string>& args, const CliOptions& options) {
    CliProcess child(args, options);
    return child.Wait();
}
