/*
 * Starts the program under test with fork and exec, collects what it prints and turns the way it
 * ended into one exit code. The argument and environment arrays are built in full before the fork,
 * so that the child only rearranges descriptors and calls exec. In the parent, one poll-based
 * reader fills the outcome; waiting for a text and waiting for the end both drive it, so output
 * read by the first is still there for the second. A descriptor or pid of -1 means closed or
 * already reaped, and the destructor relies on that.
 */
#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>

#include "tests/cli/cli_process.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// What cron gives a job (crontab(5)), and the sanitizers' settings of the test build.
std::vector<std::string> CronEnvironment(const std::string& dataFolder) {
    std::vector<std::string> env{"SHELL=/bin/sh", "PATH=/usr/bin:/bin", "LOGNAME=root",
                                 "HOME=" + dataFolder, "OVR_EKSPORT_SHARED_DIR=" + dataFolder};
    // Passed on only where the test's own environment sets them.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    return env;
}

std::vector<std::string> ChildEnvironment(const std::string& dataFolder) {
    // Each name carries its '=', so a longer variable that merely begins with DISPLAY is kept.
    static constexpr std::string_view kRemoved[] = {
        "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "OVR_EKSPORT_SHARED_DIR="};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry = *e;
        bool removed = false;
        for (std::string_view r : kRemoved) removed = removed || entry.starts_with(r);
        if (!removed) env.emplace_back(entry);
    }
    // The inherited entry was dropped above, so the child finds this variable once, with the
    // test's folder.
    env.push_back("OVR_EKSPORT_SHARED_DIR=" + dataFolder);
    return env;
}

// The pointers borrow the strings' own buffers: `strings` must outlive them and stay unchanged
// until exec. The closing null is how execve finds the end of the array.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void Exec(const CliOptions& options, char** argv, char** envp) {
    // A failure here or in execve has no way to throw to the test; it shows up as exit code 126 or
    // 127.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    if (options.closeStandardError) ::close(2);
    if (options.noFileOverride) {
        // Gone from the bounding set, these are not given back to root by exec. Without the
        // right to drop them the child is no root, and the permission bits apply anyway.
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    }
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& args, const CliOptions& options) {
    std::vector<std::string> argvStrings{OVR_EKSPORT_EXE};
    // cron hands its line to the shell: `exec "$0" "$@"` runs the program with the arguments.
    if (options.cron) argvStrings = {"/bin/sh", "-c", "exec \"$0\" \"$@\"", OVR_EKSPORT_EXE};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings =
        options.cron ? CronEnvironment(options.dataFolder) : ChildEnvironment(options.dataFolder);
    // A variable of options.env replaces the one inherited.
    for (const std::string& added : options.env) {
        // The '=' stays in the name: "TZ=UTC" gives "TZ=", which removes an inherited "TZ=..." but
        // leaves "TZDIR=..." alone.
        const std::string name = added.substr(0, added.find('=') + 1);
        std::erase_if(envStrings, [&](const std::string& e) { return e.starts_with(name); });
    }
    envStrings.insert(envStrings.end(), options.env.begin(), options.env.end());
    // Taken only after the last insertion, since growing the vectors could move the strings.
    std::vector<char*> argv = Pointers(argvStrings);
    std::vector<char*> envp = Pointers(envStrings);

    if (options.terminal) {
        int master = -1;
        // forkpty makes the new terminal the child's standard input, output and error. m_err
        // therefore stays -1, and everything printed arrives through m_out.
        m_pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (m_pid < 0) throw std::runtime_error("forkpty failed");
        if (m_pid == 0) Exec(options, argv.data(), envp.data());
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        m_out = master;
        m_terminal = true;
        return;
    }
    // The child's dup2 copies do not inherit close-on-exec, so the program starts with descriptors
    // 0, 1 and 2 while the original pipe ends vanish at exec.
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        throw std::runtime_error("pipe failed");
    }
    // Standard input: the given bytes through a pipe (a few lines fit its buffer), else nothing.
    int null = -1;
    if (!options.input.empty()) {
        // Filled and closed before the fork, so the child reads these bytes and then the end of
        // input.
        int in[2];
        if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        if (::write(in[1], options.input.data(), options.input.size()) !=
            static_cast<ssize_t>(options.input.size()))
            throw std::runtime_error("the child's input did not fit its pipe");
        ::close(in[1]);
        null = in[0];
    } else {
        null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(null, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        Exec(options, argv.data(), envp.data());
    }
    ::close(null);
    ::close(out[1]);
    ::close(err[1]);
    // Only the read ends remain here. With a write end still open in the parent, Pump would never
    // see the end of that stream.
    m_out = out[0];
    m_err = err[0];
    if (m_pid < 0) throw std::runtime_error("fork failed");
}

CliProcess::~CliProcess() {
    // Wait sets m_pid to -1 once the child is reaped, so a pid the system may have reused is not
    // killed.
    if (m_pid > 0) {
        ::kill(static_cast<pid_t>(m_pid), SIGKILL);
        ::waitpid(static_cast<pid_t>(m_pid), nullptr, 0);
    }
    if (m_out >= 0) ::close(static_cast<int>(m_out));
    if (m_err >= 0) ::close(static_cast<int>(m_err));
}

bool CliProcess::Pump(int waitMs) {
    pollfd fds[2];
    int n = 0;
    if (m_out >= 0) fds[n++] = {static_cast<int>(m_out), POLLIN, 0};
    if (m_err >= 0) fds[n++] = {static_cast<int>(m_err), POLLIN, 0};
    if (n == 0) return false;
    // A timeout or an interrupted poll says nothing about the streams, so they count as still
    // open.
    if (::poll(fds, static_cast<nfds_t>(n), waitMs) <= 0) return true;
    for (int i = 0; i < n; ++i) {
        // A hang-up sets revents even without POLLIN, so a closed stream still reaches the read
        // below.
        if (fds[i].revents == 0) continue;
        char buf[4096];
        ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        // Chosen by descriptor, not by index: once standard output has ended, standard error sits
        // at index 0.
        std::string& to = fds[i].fd == m_out ? m_outcome.out : m_outcome.err;
        if (got > 0) {
            to.append(buf, static_cast<std::size_t>(got));
            continue;
        }
        // End of a pipe; a terminal whose child has gone reports EIO instead.
        long long& fd = fds[i].fd == m_out ? m_out : m_err;
        ::close(static_cast<int>(fd));
        fd = -1;
    }
    return m_out >= 0 || m_err >= 0;
}

// Counts over all output since the start, so a text that was read before this call counts towards
// `nth`.
bool CliProcess::WaitForText(const std::string& text, std::chrono::milliseconds timeout, int nth) {
    const auto deadline = Clock::now() + timeout;
    const std::string& seen = m_terminal ? m_outcome.out : m_outcome.err;
    auto shown = [&] { return Occurrences(seen, text) >= nth; };
    for (;;) {
        if (shown()) return true;
        // Short slices of 20 ms keep the deadline checked even while the child is silent.
        if (Clock::now() >= deadline || !Pump(20)) return shown();
    }
}

// On Linux both ends of a pseudo-terminal share their settings, so the master side shows what the
// child has set.
bool CliProcess::TerminalEchoes() const {
    termios mode{};
    if (!m_terminal || ::tcgetattr(static_cast<int>(m_out), &mode) != 0) return true;
    return (mode.c_lflag & ECHO) != 0;
}

void CliProcess::Type(const std::string& text) {
    std::string_view rest = text;
    // A write may take only part of the text; the loop sends the rest and gives up quietly on an
    // error.
    while (!rest.empty()) {
        ssize_t n = ::write(static_cast<int>(m_out), rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

void CliProcess::Signal(int signal) { ::kill(static_cast<pid_t>(m_pid), signal); }

CliOutcome CliProcess::Wait(std::chrono::milliseconds timeout) {
    // One deadline covers both phases, reading and then reaping. Reading comes first because a
    // child blocked on a full pipe could not exit.
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline && Pump(50)) {
    }
    int status = 0;
    while (m_pid > 0) {
        // Closed streams do not prove that the child has exited, so its state is polled until the
        // deadline instead of blocking.
        pid_t got = ::waitpid(static_cast<pid_t>(m_pid), &status, WNOHANG);
        if (got == m_pid) {
            m_pid = -1;
            // An exit status is kept as it is; a child ended by SIGTERM (15) gives 143.
            m_outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (Clock::now() >= deadline) {
            ::kill(static_cast<pid_t>(m_pid), SIGKILL);
            ::waitpid(static_cast<pid_t>(m_pid), nullptr, 0);
            m_pid = -1;
            // Not 137, as SIGKILL would give: -1 tells a timeout apart from a child killed by
            // someone else.
            m_outcome.code = -1;
            break;
        }
        ::usleep(10 * 1000);
    }
    return m_outcome;
}

CliOutcome RunCli(const std::vector<std::string>& args, const CliOptions& options) {
    // The outcome is returned by value, so it outlives the temporary process object.
    return CliProcess(args, options).Wait();
}
