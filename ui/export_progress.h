// The main window's side of a running export: the run's events, formatted on its worker thread
// (WindowStatus), land here as the latest values, and the window's timer paints them at its
// own pace. The worker never waits for a repaint.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "ui/status_view.h"

class ExportProgress : public StatusView {
  public:
    void SetStatusText(const std::string& text) override;
    void SetTotalRange(int maximum) override {
        m_totalMax.store(maximum, std::memory_order_relaxed);
    }
    void SetTotalPos(int position) override;
    void SetFileRange(int maximum) override;
    void SetFilePos(int position) override { m_filePos.store(position, std::memory_order_relaxed); }

    struct Snapshot {
        bool statusChanged = false;
        std::string status;
        int totalMax = 0, totalPos = 0, fileMax = 0, filePos = 0;
    };
    // The latest values, for the window's thread; the status only when it changed since.
    // A file under 1000 bytes has the range 0..0, which a progress bar would draw as a busy
    // animation: it comes as the range 0..1 instead, empty until the run moves on past it.
    Snapshot Take();

  private:
    std::atomic<int> m_totalMax{100}, m_totalPos{0}, m_fileMax{100}, m_filePos{0};
    // The total moved since the current file's range was set: the file is done.
    std::atomic<bool> m_fileDone{false};
    std::mutex m_statusMutex;
    std::string m_status;
    bool m_statusChanged = false;
};
