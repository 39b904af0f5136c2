// The real program run as a child process for the command-line tests: its standard output and
// error on pipes (standard input from /dev/null), or all three on a pseudo-terminal. The child
// sees no display: DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are removed from its
// environment, and OVR_EKSPORT_SHARED_DIR names the test's data folder.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct CliOptions {
    std::string dataFolder;       // OVR_EKSPORT_SHARED_DIR
    std::string cwd;              // the child's current directory; empty: the test's
    bool terminal = false;        // a pseudo-terminal instead of pipes
    bool noFileOverride = false;  // the child may not bypass file permissions, even as root
    // As cron runs a job: through /bin/sh, with nothing of the environment but HOME, LOGNAME,
    // SHELL, PATH (and the data folder's variable).
    bool cron = false;
    bool closeStandardError = false;  // started with standard error closed (2>&-)
    std::string input;                // standard input (pipes only): these bytes, then its end
    std::vector<std::string> env;     // "NAME=value" set in the child's environment
};

struct CliOutcome {
    int code = -1;    // exit status; 128 + n when signal n ended it; -1: still running
    std::string out;  // standard output (on a terminal: everything, as the terminal got it)
    std::string err;  // standard error (empty on a terminal)
};

class CliProcess {
  public:
    // Starts the program with `args` after its name. Throws std::runtime_error when it cannot.
    CliProcess(const std::vector<std::string>& args, const CliOptions& options);
    // Kills a child still running and waits for it.
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Reads output until `text` shows in standard error (on a terminal: in the output) for the
    // `nth` time, or `timeout` passes; true when it showed.
    bool WaitForText(const std::string& text, std::chrono::milliseconds timeout, int nth = 1);
    // Whether the terminal echoes what is typed (a child without a terminal: true).
    bool TerminalEchoes() const;
    // Types `text` on the terminal.
    void Type(const std::string& text);
    void Signal(int signal);
    // Reads all output and waits for the end; a child still running after `timeout` is killed
    // (code -1).
    CliOutcome Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));

    const CliOutcome& Output() const { return m_outcome; }

  private:
    // Reads what is ready within `waitMs`; false once every stream has ended.
    bool Pump(int waitMs);

    // POSIX: the child's pid and descriptors; Windows: its process handle and pipe handles.
    long long m_pid = -1;
    long long m_out = -1;  // standard output, or the terminal's master side
    long long m_err = -1;
    bool m_terminal = false;
    CliOutcome m_outcome;
};

// Runs the program to its end.
CliOutcome RunCli(const std::vector<std::string>& args, const CliOptions& options);
