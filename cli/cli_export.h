// The command-line face of the program: one export run (or a dry run) with the window's data
// folder, settings, history and texts, without any window and without needing a display.
// It differs from the window only in its ExportWindow (ConsoleWindow).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Runs the command line `args` (the arguments after the program's name, UTF-8; see
// command_line.h) and returns the process's exit code.
// Call it before any other thread of the process starts, and create no QApplication.
// While the run goes on, the first SIGINT or SIGTERM cancels it the way the window's cancel
// does (so does SIGHUP: a closed terminal; on Windows Ctrl+C, Ctrl+Break and the console
// closing); a second one ends the process at once with
// kExitCancelled.
int RunCommandLine(const std::vector<std::string>& args);

struct ExportResult;

// The exit code of a run that ended with `result`; `declined` when the question was answered
// anything but Yes.
int ExitCodeOf(const ExportResult& result, bool declined);
