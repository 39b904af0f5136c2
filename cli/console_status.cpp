/*
 * Turns the events of an export run into terminal text, either as plain lines or as one progress
 * line redrawn in place. The event methods take m_mutex, update the counters and names, and hand
 * their words to Line or Emit, while Draw builds the live line from the same fields. BytesInFlight
 * merely stores a number, which shows when something next draws, usually Tick. Prepared has to
 * come before Confirm and the first transfer, since both show its totals. Finished closes the live
 * line before it writes the run's last words.
 */
#include "cli/console_status.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/ascii.h"
#include "base/plural.h"
#include "base/utf8.h"
#include "cli/progress_line.h"
#include "export/byte_count.h"
#include "export/export_result.h"
#include "export/export_state.h"
#include "export/status_texts.h"
#include "net/inet.h"

namespace {

// One wait for a typed byte lasts this long, so a cancel during the question is noticed within
// about 100 ms.
constexpr int kAnswerPollMs = 100;
constexpr auto kRedrawGap = std::chrono::milliseconds(100);
constexpr std::size_t kDefaultColumns = 80;

// Status texts begin with a space, which the window's label needs and a line does not.
std::string_view WithoutLeadingSpace(std::string_view text) {
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

std::size_t Columns(int fd) { return TerminalColumns(fd, kDefaultColumns); }

// Trailing line ends and spaces go first, then leading spaces, so " Tak " is compared as "tak". An
// answer of blanks alone ends up empty and counts as No.
bool IsYes(std::string answer) {
    while (!answer.empty() &&
           (answer.back() == '\n' || answer.back() == '\r' || answer.back() == ' '))
        answer.pop_back();
    answer.erase(0, answer.find_first_not_of(' '));
    answer = AsciiLower(answer);
    return answer == "t" || answer == "tak" || answer == "y" || answer == "yes";
}

}  // namespace

ConsoleStatus::ConsoleStatus(Options options) : m_options(options) {}

void ConsoleStatus::Prepared(int files, uint32_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files = files;
    m_bytesTotal = bytes;
}

void ConsoleStatus::Connecting() {
    std::lock_guard<std::mutex> lock(m_mutex);
    Line(status_text::Connecting());
}

void ConsoleStatus::ConnectFailed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    Line(status_text::ConnectFailed());
}

void ConsoleStatus::Begin(std::string name) {
    // The clock starts with the first file and not anew for the next, so the rate and the time
    // left are worked out over the whole run.
    if (!m_showing) m_start = Clock::now();
    m_showing = true;
    m_name = std::move(name);
    // A new file shows at once, unless files go by faster than the eye.
    if (m_drawnWidth == 0 || Clock::now() - m_drawnAt >= kRedrawGap) Draw(false);
}

void ConsoleStatus::PhotoStarted(const std::string& name, int number, int total, uint64_t) {
    std::lock_guard<std::mutex> lock(m_mutex);
    NoteCancel();
    // Counted before Begin, which may draw the line at once with this number.
    ++m_file;
    m_inFlight.push_back(name);
    if (!m_options.live) return Line(status_text::SendingPhoto(name, number, total));
    Begin(name);
}

void ConsoleStatus::BytesInFlight(uint64_t, uint64_t, uint64_t runSent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_done = runSent;
}

void ConsoleStatus::PhotoEnded(const std::string& name, UploadOutcome outcome) {
    std::lock_guard<std::mutex> lock(m_mutex);
    NoteCancel();
    // With two photos of one name in flight a single entry goes; a name not listed changes
    // nothing.
    auto it = std::find(m_inFlight.begin(), m_inFlight.end(), name);
    if (it != m_inFlight.end()) m_inFlight.erase(it);
    // The live line names a photo still in flight: the newest, once the one it named ends.
    if (name == m_name && !m_inFlight.empty()) m_name = m_inFlight.back();
    if (outcome == UploadOutcome::kTimedOut)
        Line(status_text::NotSent(name) + " (" +
             status_text::NoAnswerWithin(InternetGetTimeouts().responseSeconds) + ")");
    else if (outcome != UploadOutcome::kSent)
        Line(status_text::NotSent(name));
}

void ConsoleStatus::DeletionStarted(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    NoteCancel();
    const std::string text = status_text::Deleting(name);
    // m_file stays as it was: a deletion is not one of the files to send. The live line carries
    // the whole status text here, not the bare name.
    if (!m_options.live) return Line(text);
    Begin(std::string(WithoutLeadingSpace(text)));
}

void ConsoleStatus::DeletionEnded(const std::string& name, DeletionOutcome outcome) {
    std::lock_guard<std::mutex> lock(m_mutex);
    NoteCancel();
    if (outcome == DeletionOutcome::kKept) Line(status_text::NotDeleted(name));
}

void ConsoleStatus::OffersStarted(const std::string& remote, uint64_t) {
    std::lock_guard<std::mutex> lock(m_mutex);
    NoteCancel();
    ++m_file;
    if (!m_options.live) return Line(status_text::Sending(remote));
    Begin(remote);
}

void ConsoleStatus::OffersEnded(const std::string& path, bool sent, bool found) {
    std::lock_guard<std::mutex> lock(m_mutex);
    NoteCancel();
    // Tested first, so a missing file is reported as not found whatever `sent` says.
    if (!found)
        Line(status_text::NotFound(path));
    else if (!sent)
        Line(status_text::NotSent(path));
}

void ConsoleStatus::Finished(const ExportResult& result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    NoteCancel();
    // The live line's last state first: the run's words come after it, not under it.
    if (m_options.live && m_showing) {
        m_filesSent = static_cast<int>(result.photosSent.size() + result.offersSent.size());
        // The last count from BytesInFlight may lag behind the total, so a successful run shows
        // the full figure; any other run keeps what was last reported.
        if (result.Succeeded()) m_done = m_bytesTotal;
        Draw(true);
        WriteAll(m_options.output, "\n");
        m_showing = false;
        m_drawn.clear();
        // Width 0 tells Emit that no live line is left, so the closing words go below the final
        // line instead of wiping it.
        m_drawnWidth = 0;
    }
    if (result.Succeeded()) Line(status_text::Done());
    if (result.cancelled) Line(status_text::Cancelled());
}

void ConsoleStatus::ConnectRetry(int seconds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A wait of 90 seconds reads as "1:30".
    Emit("Ponowna próba połączenia za " + DurationText(static_cast<uint64_t>(seconds)) + ".");
}

void ConsoleStatus::Note(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Emit(text);
}

void ConsoleStatus::Line(std::string_view text) { Emit(std::string(WithoutLeadingSpace(text))); }

std::string DueFilesText(uint64_t files, uint64_t bytes) {
    return "Do wysłania " + Counted(files, "plik", "pliki", "plików") + " (" +
           FormatByteCount(static_cast<uint32_t>(bytes)) + ")";
}

bool ConsoleStatus::Confirm(const std::string& question) {
    std::string text = question;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The counts as the command line words them; the question itself as the run asks it.
        const std::size_t end = text.find('\n');
        // The first line is replaced and the rest, from the line break on, is kept. A question
        // without a line break or with another opening is asked as it came. A negative file count
        // becomes 0, since the cast to unsigned would make it huge.
        if (end != std::string::npos && text.starts_with("Do wysłania "))
            text = DueFilesText(static_cast<uint64_t>(std::max(0, m_files)), m_bytesTotal) +
                   text.substr(end);
        if (m_options.yes) {
            Emit(text.substr(0, text.find('\n')));  // the counts, for the log
            return true;
        }
        m_asking = true;
    }
    // The lock is free while the user thinks; otherwise Tick and the run's events would block
    // until the answer. Meanwhile m_asking keeps NoteCancel from writing into the question.
    const bool yes = AskOnTerminal(text + " [t/N] ");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_asking = false;
    // A cancel also makes the answer No, but it is not a refusal, so Declined stays false for it.
    m_declined = !yes && !Cancelled();
    return yes;
}

bool ConsoleStatus::AskOnTerminal(const std::string& question) {
    WriteAll(m_options.output, question);
    std::string answer;
    for (;;) {
        if (Cancelled()) {
            WriteAll(m_options.output, "\n");
            return false;
        }
        char c;
        const int got = ReadByteWithin(m_options.input, kAnswerPollMs, &c);
        if (got == 0) continue;
        if (got < 0) {  // end of input: no answer is No
            WriteAll(m_options.output, "\n");
            // What was typed before the end still counts: "t" followed by end of input is a Yes.
            break;
        }
        if (c == '\n') break;
        answer += c;
    }
    // Asked again here, because a cancel can arrive after the loop's last check; it outweighs a
    // Yes.
    return IsYes(answer) && !Cancelled();
}

bool ConsoleStatus::ConfirmMassDeletion(const std::string& text) {
    return AnswerByOption(text, m_options.allowMassDelete, "--allow-mass-delete",
                          "nic nie zostanie usunięte z serwera");
}

bool ConsoleStatus::ConfirmOffersShrink(const std::string& text) {
    return AnswerByOption(text, m_options.allowOffersShrink, "--allow-offers-shrink",
                          "na serwerze zostaje poprzedni plik");
}

// Asks nobody: the option given at the start decides. Both the question and the answer are
// written, so the output shows why the run went on or held back, and a No names the option that
// would have allowed it.
bool ConsoleStatus::AnswerByOption(const std::string& text, bool allowed, const char* option,
                                   const char* otherwise) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Emit(text);
    Emit(allowed ? std::string("Tak (") + option + ")."
                 : std::string("Nie: ") + otherwise + " (zgoda: " + option + ").");
    return allowed;
}

void ConsoleStatus::Tick() {
    std::lock_guard<std::mutex> lock(m_mutex);
    NoteCancel();
    Draw(false);
}

void ConsoleStatus::NoteCancel() {
    // While a question is pending the flag stays unset, so the message is put off until a later
    // event or Tick, not lost.
    if (!Cancelled() || m_cancelShown || m_asking) return;
    m_cancelShown = true;
    Emit("Anulowanie eksportu...");
}

bool ConsoleStatus::Declined() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_declined;
}

void ConsoleStatus::Emit(const std::string& line) {
    if (m_options.quiet) return;
    if (!m_options.live || m_drawnWidth == 0) {
        WriteAll(m_options.output, line + "\n");
        return;
    }
    // Wipe the live line, put the line in its place and draw the live line again below it.
    std::string out = "\r" + std::string(m_drawnWidth, ' ') + "\r" + line + "\n" + m_drawn;
    // The old text goes back unchanged, so m_drawn and m_drawnWidth still describe the screen and
    // need no update.
    WriteAll(m_options.output, out);
}

void ConsoleStatus::Draw(bool finished) {
    if (!m_options.live || !m_showing) return;
    ProgressFigures f;
    f.file = m_file;
    f.files = m_files;
    f.bytesTotal = m_bytesTotal;
    // Held to the total, so the line cannot claim more bytes than there are to send.
    f.bytesDone = std::min<uint64_t>(m_done, m_bytesTotal);
    f.filesSent = m_filesSent;
    f.seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
    f.finished = finished;
    if (!finished) f.name = m_name;
    // The width is asked for at each drawing, so a resized terminal counts from the next one on.
    std::string text = ProgressLineText(f, Columns(m_options.output));
    if (text == m_drawn && !finished) return;
    // Counted in characters, as a Polish letter takes two bytes but one column; bytes would blank
    // too much.
    const std::size_t width = Utf8Length(text);
    std::string out = "\r" + text;
    // Spaces cover the tail of a longer old line: 60 characters followed by 52 need 8.
    if (m_drawnWidth > width) out += std::string(m_drawnWidth - width, ' ');
    WriteAll(m_options.output, out);
    m_drawnAt = Clock::now();
    m_drawn = std::move(text);
    m_drawnWidth = width;
}
