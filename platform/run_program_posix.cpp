/*
 * Spawns a program with its output and errors on two pipes, gathers both until they end or time
 * runs out, then reaps it. The parent closes its copies of the write ends right after the spawn;
 * otherwise the pipes would never report their end. ReadAll's false result is what makes
 * RunProgram kill the child.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/run_program.h"

extern char** environ;

namespace {

// Reads both pipes to their ends or until `deadline`; false when time ran out.
bool ReadAll(int out, int err, std::chrono::steady_clock::time_point deadline,
             std::string& output) {
    std::string stdoutText, stderrText;
    // Both pipes are watched together: reading one to its end first could leave the child blocked
    // on the other, once full.
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // An interrupted poll goes round again, and the time left is worked out anew from the
        // fixed deadline.
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP also leads to a read, since text may still wait after the writer has gone;
            // the end shows as a read of 0.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? stdoutText : stderrText).append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // poll skips negative descriptors, so the finished pipe no longer wakes it.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Reached only when both pipes have ended; on a timeout `output` is left as it was.
    output = stdoutText + stderrText;
    return true;
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, int timeoutMs) {
    ProgramRun run;
    if (argv.empty()) return run;
    int out[2], err[2];
    // Close-on-exec keeps the original pipe ends out of the program. The copies that dup2 makes as
    // 1 and 2 do not carry the flag and stay open.
    if (::pipe2(out, O_CLOEXEC) != 0) return run;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The child starts with the signals a terminal's program expects, whatever this one set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An empty mask blocks nothing, and the full set returns every signal to its default action.
    // Blocked and ignored signals would otherwise pass on to the program.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    // The pointers borrow from `argv`, which outlives the spawn; the list must end with a null.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // The error comes back as the result, not as -1 with errno.
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        return run;
    }
    run.started = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!ReadAll(out[0], err[0], deadline, run.output)) ::kill(pid, SIGKILL);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    // Reaps the child, killed or not, so that no zombie remains; a signal merely restarts the
    // wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A killed child has not exited by itself, so `code` keeps its -1.
    if (WIFEXITED(status)) run.code = WEXITSTATUS(status);
    return run;
}
