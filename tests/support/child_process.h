// Child processes of the tests: the loopback servers (a Python script that prints its ports
// once it listens) and one-off tools such as openssl. On Windows (under Wine) the Linux
// programs are started by the spawner its launcher runs (tests/windows/spawner.py).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A server run as a child process. Its standard input is a pipe that the child should watch:
// the pipe reaches end of file when this object goes, or when the test process dies, so that a
// server never outlives its test. Not thread-safe.
class ServerProcess {
  public:
    // Starts `args` (args[0]: the program's full path) and waits, at most 20 s, for the first
    // line the program prints. Throws std::runtime_error naming `what` when the program cannot
    // be started or prints no line.
    ServerProcess(std::vector<std::string> args, const std::string& what);
    // Stops the program (SIGTERM, end of its input) and waits for it.
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The first line printed, without its line break.
    const std::string& FirstLine() const { return m_firstLine; }

  private:
    long long m_pid = -1;    // POSIX: the child; Windows: unused
    long long m_stdin = -1;  // our end of the child's standard input, or the spawner's socket
    std::string m_firstLine;
};

// Runs `args` (args[0]: the program's full path) to its end, its standard output and error
// going to `output`. True when it exits with status 0.
bool RunProgram(const std::vector<std::string>& args, const std::filesystem::path& output);

// `path` as the Linux programs see it, for text they read (a configuration file): on Windows
// under Wine, "Z:\\tmp\\x" is "/tmp/x"; elsewhere the path itself.
std::string LinuxPath(const std::string& path);
