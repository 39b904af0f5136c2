// The main window's side of a running export: the run reports on its worker thread, this
// keeps the latest values, and the window's timer paints them at its own pace. The worker
// never waits for a repaint; only the confirmation question waits for the user's answer.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "export/export_window.h"
#include "settings/export_settings.h"

class ExportProgress : public ExportWindow {
public:
    // `confirm` and `confirmMassDeletion` ask the user on the window's thread and return the
    // answer; they are called on the worker thread and may block it.
    using Question = std::function<bool(const std::string&)>;
    ExportProgress(const ExportSettings& settings, std::vector<std::string> offers,
                   Question confirm, Question confirmMassDeletion);

    void SetStatusText(const std::string& text) override;
    void SetTotalRange(int maximum) override { m_totalMax.store(maximum, std::memory_order_relaxed); }
    void SetTotalPos(int position) override;
    void SetFileRange(int maximum) override;
    void SetFilePos(int position) override { m_filePos.store(position, std::memory_order_relaxed); }
    bool Confirm(const std::string& text) override { return m_confirm(text); }
    bool ConfirmMassDeletion(const std::string& text) override {
        return m_confirmMassDeletion(text);
    }
    ExportSettings Settings() const override { return m_settings; }
    std::vector<std::string> OffersFiles() const override { return m_offers; }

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
    ExportSettings m_settings;
    const std::vector<std::string> m_offers;
    const Question m_confirm;
    const Question m_confirmMassDeletion;

    std::atomic<int> m_totalMax{100}, m_totalPos{0}, m_fileMax{100}, m_filePos{0};
    // The total moved since the current file's range was set: the file is done.
    std::atomic<bool> m_fileDone{false};
    std::mutex m_statusMutex;
    std::string m_status;
    bool m_statusChanged = false;
};
