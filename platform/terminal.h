// The standard streams and the terminal a command-line run talks to: whole writes, whether a
// stream is a terminal, its width, a key awaited without blocking a cancel, a line read with the
// echo off (a password). Streams are named by the C numbers 0, 1 and 2 on every system. Texts
// are UTF-8 (a Windows console gets them as UTF-16, whatever its code page).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

bool IsTerminal(int fd);

// Writes the whole of `text` to `fd`; false when a write fails (nobody reads any more).
bool WriteAll(int fd, std::string_view text);

// The terminal's width in columns; `fallback` when `fd` is no terminal or does not say.
std::size_t TerminalColumns(int fd, std::size_t fallback);

// Waits at most `timeoutMs` for one byte from `fd`: 1 and the byte in `*c`, 0 when none came in
// time, -1 at the end of the input or on an error.
int ReadByteWithin(int fd, int timeoutMs, char* c);

// Writes `prompt` to `out` and reads one line from `in` without its line break, with the
// terminal's echo off from before the prompt shows (so that nothing typed after it ever shows)
// until the line is read; a descriptor that is no terminal is read as it is. Nothing at the end
// of the input.
std::optional<std::string> AskWithoutEcho(int in, int out, const std::string& prompt);
// One line from `fd` without its line break; nothing at the end of the input.
std::optional<std::string> ReadLine(int fd);
