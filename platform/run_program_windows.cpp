// Windows: CreateProcessW with each argument quoted as the C run-time splits a command line
// back into arguments, standard output and error on one pipe, no window.
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/run_program.h"
#include "platform/win32_text.h"

namespace {

// One argument as CommandLineToArgvW reads it back unchanged.
std::wstring Quoted(const std::wstring& arg) {
    // An empty argument must be quoted too, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    for (std::size_t i = 0;; ++i) {
        std::size_t backslashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++i;
            ++backslashes;
        }
        if (i == arg.size()) {
            out.append(backslashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        out += arg[i];
    }
    return out + L"\"";
}

// Reads what waits in `pipe` into `output`; false once it has ended.
bool Drain(HANDLE pipe, std::string& output) {
    for (;;) {
        DWORD waiting = 0;
        // Peeking does not wait, and it fails once all write ends are closed and the pipe is
        // empty.
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) return false;
        if (waiting == 0) return true;
        char buffer[4096];
        DWORD got = 0;
        // Asks for no more than is already waiting, so the read cannot block and the caller's
        // deadline holds.
        if (!::ReadFile(pipe, buffer, std::min<DWORD>(waiting, sizeof buffer), &got, nullptr))
            return false;
        output.append(buffer, got);
    }
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, int timeoutMs) {
    ProgramRun run;
    if (argv.empty()) return run;
    std::wstring commandLine;
    for (const std::string& arg : argv)
        commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(Utf16(arg));

    // TRUE makes both pipe ends inheritable. The read end loses that again below, as the child
    // needs only the write end.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    const HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nul;
    start.hStdOutput = writeEnd;
    // The same handle for both, so the two streams arrive mixed in the order they were written.
    start.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    // With no program name given, Windows searches for the first word of the command line. The
    // text is passed as a writable buffer because CreateProcessW may modify it.
    const BOOL created = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                          CREATE_NO_WINDOW, nullptr, nullptr, &start, &process);
    ::CloseHandle(writeEnd);
    if (nul != INVALID_HANDLE_VALUE) ::CloseHandle(nul);
    if (!created) {
        ::CloseHandle(readEnd);
        return run;
    }
    run.started = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ended = false;
    while (!ended) {
        // Emptied on every round: a child that filled the pipe would block on its write and never
        // end.
        Drain(readEnd, run.output);
        // Waits up to 20 ms, which also sets the pace of the loop.
        ended = ::WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0;
        if (!ended && std::chrono::steady_clock::now() >= deadline) {
            ::TerminateProcess(process.hProcess, 1);
            ::WaitForSingleObject(process.hProcess, INFINITE);
            break;
        }
    }
    // Picks up what was written between the last round's reading and the end of the process.
    Drain(readEnd, run.output);
    DWORD code = 0;
    // After a timeout `ended` is false, so the code given to TerminateProcess is not reported and
    // -1 stays.
    if (ended && ::GetExitCodeProcess(process.hProcess, &code)) run.code = static_cast<int>(code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(readEnd);
    return run;
}
