// ConsoleStatus: how the command line shows a run. The run's thread reports its events here;
// the thread that waits for the run calls Tick() a few times a second. The live line ends, with
// the run's totals, when the run reports its end, before the run's last words.
//
// Output goes to one descriptor (standard error), through WriteAll. Plainly, every event worth
// a word is one line. Live (the output is a terminal), the files being sent or deleted feed one
// progress line redrawn in place, and the other lines go above it. Once CancelRequested is
// seen, "Anulowanie eksportu..." comes before any later line, as the window shows it.
//
// The confirmation is answered Yes with `yes`, else asked on the output and read from `input`
// (a terminal); the mass-deletion question is answered by `allowMassDelete` alone, the question
// about a much smaller offers file by `allowOffersShrink`. Nothing of
// the settings is ever printed. Thread-safe: the calls may come from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_status.h"
#include "platform/terminal.h"  // WriteAll

// "Do wysłania 3 pliki ( 2.4 KB)": the files due, counted by the command line's plural rule,
// the same in the question and in the dry run.
std::string DueFilesText(uint64_t files, uint64_t bytes);

class ConsoleStatus : public ExportStatus {
  public:
    struct Options {
        bool quiet = false;  // nothing is written: the caller reports what went wrong
        bool yes = false;
        bool allowMassDelete = false;
        bool allowOffersShrink = false;
        bool live = false;  // one progress line redrawn in place
        int output = 2;
        int input = 0;
    };
    explicit ConsoleStatus(Options options);
    ConsoleStatus(const ConsoleStatus&) = delete;
    ConsoleStatus& operator=(const ConsoleStatus&) = delete;

    void Prepared(int files, uint32_t bytes) override;
    void Connecting() override;
    void ConnectFailed() override;
    void PhotoStarted(const std::string& name, int number, int total, uint64_t size) override;
    void BytesInFlight(uint64_t sent, uint64_t total, uint64_t runSent) override;
    void PhotoEnded(const std::string& name, UploadOutcome outcome) override;
    void DeletionStarted(const std::string& name) override;
    void DeletionEnded(const std::string& name, DeletionOutcome outcome) override;
    void DeletionsDone() override {}
    void OffersStarted(const std::string& remote, uint64_t size) override;
    void OffersEnded(const std::string& path, bool sent, bool found) override;
    void Finished(const ExportResult& result) override;
    void ConnectRetry(int seconds) override;

    // The run's questions (see ExportRequest).
    bool Confirm(const std::string& text);
    bool ConfirmMassDeletion(const std::string& text);
    bool ConfirmOffersShrink(const std::string& text);

    // Redraws the live line when its text changed, and says once that a cancel was asked for.
    void Tick();
    // A line of the command line's own, above the live line.
    void Note(const std::string& text);
    // True when the question was asked and answered anything but Yes.
    bool Declined() const;

  private:
    // A question answered by a command-line option: the text, then what the option said.
    bool AnswerByOption(const std::string& text, bool allowed, const char* option,
                        const char* otherwise);
    using Clock = std::chrono::steady_clock;

    // A status text (its leading space dropped) as a line above the live line, or alone.
    void Line(std::string_view text);    // REQUIRES: m_mutex held
    void Emit(const std::string& line);  // REQUIRES: m_mutex held
    void NoteCancel();                   // REQUIRES: m_mutex held
    // A file to send or delete begins: the live line shows `name`.
    void Begin(std::string name);  // REQUIRES: m_mutex held
    void Draw(bool finished);      // REQUIRES: m_mutex held
    bool AskOnTerminal(const std::string& question);

    const Options m_options;

    mutable std::mutex m_mutex;
    uint64_t m_done = 0;  // the bytes the run has sent
    bool m_declined = false;
    bool m_cancelShown = false;
    bool m_asking = false;   // the question is on the terminal: nothing else is written
    bool m_showing = false;  // a transfer or deletion has begun: the live line is due
    int m_filesSent = -1;    // once the run has ended: the files it sent
    int m_files = 0;
    int m_file = 0;
    uint64_t m_bytesTotal = 0;
    std::string m_name;
    std::vector<std::string> m_inFlight;  // photos started and not ended, oldest first
    Clock::time_point m_start;
    Clock::time_point m_drawnAt;
    std::string m_drawn;           // the live line on screen
    std::size_t m_drawnWidth = 0;  // its width in characters
};
