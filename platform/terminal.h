// The terminal a command-line run talks to: whether a descriptor is one, and a line read from
// it with the echo off (a password). Names of the standard descriptors as POSIX numbers them.
#pragma once

#include <optional>
#include <string>

bool IsTerminal(int fd);

// Writes `prompt` to `out` and reads one line from `in` without its line break, with the
// terminal's echo off from before the prompt shows (so that nothing typed after it ever shows)
// until the line is read; a descriptor that is no terminal is read as it is. Nothing at the end
// of the input.
std::optional<std::string> AskWithoutEcho(int in, int out, const std::string& prompt);
// One line from `fd` without its line break; nothing at the end of the input.
std::optional<std::string> ReadLine(int fd);
