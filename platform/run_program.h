// Another program run to its end: the system's own tools the nightly export is set up with.
// The arguments go to it as they are, never through a shell, so no name in them can become a
// command.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    bool started = false;  // false: no such program, or it could not be started
    int code = -1;         // its exit code; -1 when it did not exit by itself (killed, timed out)
    std::string output;    // what it wrote, standard output then standard error
};

// Runs `argv` (argv[0] found on PATH) with standard input empty, waiting at most `timeoutMs`
// milliseconds before it is killed.
ProgramRun RunProgram(const std::vector<std::string>& argv, int timeoutMs = 20000);
