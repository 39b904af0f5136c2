/*
 * Starts programs with posix_spawn and ties their standard streams to pipes or to a file. A server
 * gets one pipe as its input, whose write end stays open here for the object's life, and one for
 * its output, read up to the first line break and then closed. RunProgram keeps nothing open: it
 * blocks until the tool has ended and judges it by its exit status.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "tests/support/child_process.h"

extern char** environ;

namespace {

// The result points into the strings of `args`, which must stay alive and unchanged until the
// spawn; the null pointer ends the list, as exec expects.
std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

ServerProcess::ServerProcess(std::vector<std::string> args, const std::string& what) {
    int in[2];
    int out[2];
    // O_CLOEXEC keeps the original pipe ends out of every program started; only the copies made by
    // dup2 survive. A child that inherited a write end of its own input would never see its end of
    // file.
    if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        throw std::runtime_error("pipe failed");
    }
    std::vector<char*> argv = Argv(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
    // The child holds its own copies now. With out[1] still open here, a child that died early
    // would not show as end of file below.
    close(in[0]);
    close(out[1]);
    m_stdin = in[1];
    if (rc != 0) {
        close(out[0]);
        close(in[1]);
        throw std::runtime_error("cannot start " + args[0]);
    }

    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        // Each poll gets only the time left, so output that trickles in without a line break
        // cannot stretch the 20 s.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[128];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    std::size_t end = text.find('\n');
    if (end == std::string::npos) {
        // The destructor does not run after a throw from here, so the child is stopped and reaped
        // on the spot.
        kill(static_cast<pid_t>(m_pid), SIGTERM);
        close(static_cast<int>(m_stdin));
        waitpid(static_cast<pid_t>(m_pid), nullptr, 0);
        throw std::runtime_error(what + " did not start");
    }
    m_firstLine = text.substr(0, end);
}

ServerProcess::~ServerProcess() {
    kill(static_cast<pid_t>(m_pid), SIGTERM);
    close(static_cast<int>(m_stdin));
    waitpid(static_cast<pid_t>(m_pid), nullptr, 0);
}

bool RunProgram(const std::vector<std::string>& args, const std::filesystem::path& output) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv = Argv(copy);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    // Must follow the open of descriptor 1: error output then shares that open file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    // A program ended by a signal has no exit status and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string LinuxPath(const std::string& path) { return path; }
