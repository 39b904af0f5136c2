// The status line and the two progress bars of the export window, as the run's formatter drives
// them (see window_status.h). An implementation hands the values to its own thread without making
// the caller wait.
#pragma once

#include <string>

class StatusView {
  public:
    virtual ~StatusView() = default;

    // The status line (control 1011).
    virtual void SetStatusText(const std::string& text) = 0;
    // Overall progress in files (bar 1001).
    virtual void SetTotalRange(int maximum) = 0;
    virtual void SetTotalPos(int position) = 0;
    // Progress of the current file in thousands of bytes, or of a deletion on 0..10 (bar 1002).
    virtual void SetFileRange(int maximum) = 0;
    virtual void SetFilePos(int position) = 0;
};
