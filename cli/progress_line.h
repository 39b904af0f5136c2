// The live progress line of an export on a terminal: file k of n, bytes sent of the total, the
// rate and the time left, then the name of the file being sent. Pure: it only builds the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ProgressFigures {
    int file = 0;             // the file being sent, counted from 1 (0: none yet)
    int files = 0;            // files to send in this run
    uint64_t bytesDone = 0;   // bytes sent so far
    uint64_t bytesTotal = 0;  // bytes to send in this run
    double seconds = 0;       // since the first file began
    std::string name;         // the file being sent
    bool finished = false;    // the run has ended: the time taken instead of the time left
    int filesSent = -1;       // once finished: the files sent (the line counts them then)
};

// The line for `figures`, at most `columns` - 1 characters (UTF-8 characters, not bytes), so
// that it never wraps on a terminal that wide. While the run goes on, the rate and the time
// left show as "--" until half a second of sending gives a rate worth showing.
std::string ProgressLineText(const ProgressFigures& figures, std::size_t columns);

// A duration in whole seconds as "m:ss", or "h:mm:ss" from one hour on.
std::string DurationText(uint64_t seconds);
