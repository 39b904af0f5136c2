// ConsoleWindow: the export window of the command line. The run's thread reports through the
// ExportWindow calls; the thread that waits for the run calls Tick() a few times a second, and
// Finish() once the run has ended.
//
// Output goes to one descriptor (standard error), through WriteAll. Plainly, every status text is one line.
// Live (the output is a terminal), the texts that name the file being sent or deleted feed one
// progress line redrawn in place, and the other texts are lines above it. Once CancelRequested
// is seen, "Anulowanie eksportu..." comes before any later text, as the window shows it.
//
// The confirmation is answered Yes with `yes`, else asked on the output and read from `input`
// (a terminal); the mass-deletion question is answered by `allowMassDelete` alone. Nothing of
// the settings is ever printed. Thread-safe: the calls may come from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_window.h"
#include "settings/export_settings.h"

// Writes the whole of `text` to `fd`; false when a write fails (nobody reads any more).
bool WriteAll(int fd, std::string_view text);

class ConsoleWindow : public ExportWindow {
  public:
    struct Options {
        bool yes = false;
        bool allowMassDelete = false;
        bool live = false;  // one progress line redrawn in place
        int output = 2;
        int input = 0;
    };
    ConsoleWindow(const ExportSettings& settings, std::vector<std::string> offers, Options options);
    ConsoleWindow(const ConsoleWindow&) = delete;
    ConsoleWindow& operator=(const ConsoleWindow&) = delete;

    void SetStatusText(const std::string& text) override;
    void SetTotalRange(int maximum) override;
    void SetTotalPos(int) override {}
    void SetFileRange(int) override {}
    // Called after every kilobyte sent. The position is the bytes sent (in thousands) of the
    // files in flight: one file at a time, or several over several connections, so it falls
    // when a file ends or a new one begins. Its rises are what was sent.
    void SetFilePos(int position) override {
        const int last = m_filePos.exchange(position, std::memory_order_relaxed);
        if (position > last && m_counting.load(std::memory_order_relaxed))
            m_doneThousands.fetch_add(static_cast<uint64_t>(position - last),
                                      std::memory_order_relaxed);
    }
    bool Confirm(const std::string& text) override;
    bool ConfirmMassDeletion(const std::string& text) override;
    ExportSettings Settings() const override;
    std::vector<std::string> OffersFiles() const override { return m_offers; }

    // Redraws the live line when its text changed, and says once that a cancel was asked for.
    void Tick();
    // Ends the live line. `allSent`: every file reached the server, so the line shows the totals.
    void Finish(bool allSent);
    // True when the question was asked and answered anything but Yes.
    bool Declined() const;

  private:
    using Clock = std::chrono::steady_clock;

    void Emit(const std::string& line);  // REQUIRES: m_mutex held
    void NoteCancel();                   // REQUIRES: m_mutex held
    void Draw(bool finished);            // REQUIRES: m_mutex held
    bool AskOnTerminal(const std::string& question);

    ExportSettings m_settings;
    const std::vector<std::string> m_offers;
    const Options m_options;

    std::atomic<int> m_filePos{0};  // the bar's last position
    // Sending, not deleting (whose bar counts steps, not bytes).
    std::atomic<bool> m_counting{false};
    std::atomic<uint64_t> m_doneThousands{0};  // sent so far
    mutable std::mutex m_mutex;
    bool m_declined = false;
    bool m_cancelShown = false;
    bool m_asking = false;   // the question is on the terminal: nothing else is written
    bool m_showing = false;  // a transfer or deletion has begun: the live line is due
    bool m_allSent = false;
    int m_files = 0;
    int m_file = 0;
    uint64_t m_bytesTotal = 0;
    std::string m_name;
    Clock::time_point m_start;
    Clock::time_point m_drawnAt;
    std::string m_drawn;           // the live line on screen
    std::size_t m_drawnWidth = 0;  // its width in characters
};
