/*
 * Turns the export's status texts, byte positions and questions into terminal output, either as
 * plain lines or as one line redrawn in place. SetStatusText and SetFilePos record the figures
 * that Draw turns into that line, and Tick brings it up to date between texts. Confirm stores the
 * byte total that caps those figures, so until it has run the bytes done show as zero. m_mutex
 * guards the drawing state and the order of output, but it is not held while a question waits for
 * its answer. Finish draws the last figures and closes the line.
 */
#include "app/console_window.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/progress_line.h"
#include "export/export_state.h"

namespace {

constexpr std::string_view kSending = "Wysyłanie ";
constexpr std::string_view kDeleting = "Usuwanie pliku ";
constexpr std::string_view kPhotoCounter = " (Zdjęcie ";
constexpr int kAnswerPollMs = 100;
constexpr auto kRedrawGap = std::chrono::milliseconds(100);
constexpr std::size_t kDefaultColumns = 80;

// Status texts begin with a space, which the window's label needs and a line does not.
std::string_view WithoutLeadingSpace(std::string_view text) {
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

// Counts the bytes that are not UTF-8 continuation bytes, so "Zdjęcie" gives 7 from its 8 bytes.
std::size_t Characters(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::size_t Columns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kDefaultColumns;
}

bool IsYes(std::string answer) {
    while (!answer.empty() &&
           (answer.back() == '\n' || answer.back() == '\r' || answer.back() == ' '))
        answer.pop_back();
    answer.erase(0, answer.find_first_not_of(' '));
    for (char& c : answer)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return answer == "t" || answer == "tak";
}

}  // namespace

// A failed write is the caller's to judge: an export must not stop because nobody reads its
// report any more.
bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        // A zero count is treated as failure too, since repeating it could loop without end.
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

ConsoleWindow::ConsoleWindow(const ExportSettings& settings, std::vector<std::string> offers,
                             Options options)
    : m_offers(std::move(offers)), m_options(options) {
    CopySettings(m_settings, settings);
}

// Takes no lock, because m_settings is filled in the constructor and only read afterwards.
ExportSettings ConsoleWindow::Settings() const {
    ExportSettings copy;
    CopySettings(copy, m_settings);
    return copy;
}

void ConsoleWindow::SetTotalRange(int maximum) {
    // The run counts one step more than it has files: the deletions.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files = std::max(0, maximum - 1);
}

void ConsoleWindow::SetStatusText(const std::string& text) {
    const std::string_view line = WithoutLeadingSpace(text);
    std::lock_guard<std::mutex> lock(m_mutex);
    NoteCancel();
    const bool sending = line.starts_with(kSending);
    const bool deleting = line.starts_with(kDeleting);
    if (sending || deleting) {
        // SetFilePos reads this without the lock, and adds no rises while a deletion is running.
        m_counting.store(sending, std::memory_order_relaxed);
        // The clock starts at the first file sent or deleted, so the time before that is left out
        // of the figures.
        if (!m_showing) m_start = Clock::now();
        m_showing = true;
    }
    if (sending) {
        ++m_file;
        std::string_view name = line.substr(kSending.size());
        // Searching from the end keeps a file name that itself contains the counter's opening;
        // with no counter, npos keeps the whole name.
        name = name.substr(0, name.rfind(kPhotoCounter));
        m_name = name;
    } else if (deleting) {
        m_name = line;
    }
    if (!m_options.live || (!sending && !deleting)) {
        Emit(std::string(line));
    } else if (m_drawnWidth == 0 || Clock::now() - m_drawnAt >= kRedrawGap) {
        // A redraw skipped within the gap loses nothing: the name is already stored and the next
        // Tick draws it.
        Draw(false);  // a new file shows at once, unless files go by faster than the eye
    }
}

bool ConsoleWindow::Confirm(const std::string& text) {
    {
        // The lock ends with this block, so Tick and the status calls are not held up while the
        // person thinks.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bytesTotal = PendingByteCount.load(std::memory_order_relaxed);
        if (m_options.yes) {
            Emit(text.substr(0, text.find('\n')));  // the counts, for the log
            return true;
        }
        m_asking = true;
    }
    const bool yes = AskOnTerminal(text + " [t/N] ");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_asking = false;
    // A cancel also ends the question with false, but it is not counted as a refusal.
    m_declined = !yes && !Cancelled();
    return yes;
}

bool ConsoleWindow::AskOnTerminal(const std::string& question) {
    WriteAll(m_options.output, question);
    std::string answer;
    for (;;) {
        if (Cancelled()) {
            WriteAll(m_options.output, "\n");
            return false;
        }
        // The short wait brings the loop back to the cancel check about ten times a second when
        // nobody types.
        pollfd p{m_options.input, POLLIN, 0};
        int ready = ::poll(&p, 1, kAnswerPollMs);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char c;
        // One byte at a time, so that nothing after the newline is taken from the input.
        ssize_t n = ::read(m_options.input, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {  // end of input: no answer is No
            WriteAll(m_options.output, "\n");
            break;
        }
        if (c == '\n') break;
        answer += c;
    }
    return IsYes(answer) && !Cancelled();
}

bool ConsoleWindow::ConfirmMassDeletion(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Emit(text);
    Emit(m_options.allowMassDelete
             ? "Tak (--allow-mass-delete)."
             : "Nie: nic nie zostanie usunięte z serwera (zgoda: --allow-mass-delete).");
    return m_options.allowMassDelete;
}

void ConsoleWindow::Tick() {
    std::lock_guard<std::mutex> lock(m_mutex);
    NoteCancel();
    Draw(false);
}

void ConsoleWindow::NoteCancel() {
    // While the question is open m_cancelShown stays unset, so the notice comes with the first
    // call after the answer.
    if (!Cancelled() || m_cancelShown || m_asking) return;
    m_cancelShown = true;
    Emit("Anulowanie eksportu...");
}

void ConsoleWindow::Finish(bool allSent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_options.live || !m_showing) return;
    m_allSent = allSent;
    Draw(true);
    WriteAll(m_options.output, "\n");
    m_showing = false;
    m_drawn.clear();
    // Zero width means there is no live line, so a later Emit writes plainly instead of wiping.
    m_drawnWidth = 0;
}

bool ConsoleWindow::Declined() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_declined;
}

void ConsoleWindow::Emit(const std::string& line) {
    if (!m_options.live || m_drawnWidth == 0) {
        WriteAll(m_options.output, line + "\n");
        return;
    }
    // Wipe the live line, put the line in its place and draw the live line again below it.
    std::string out = "\r" + std::string(m_drawnWidth, ' ') + "\r" + line + "\n" + m_drawn;
    WriteAll(m_options.output, out);
}

void ConsoleWindow::Draw(bool finished) {
    if (!m_options.live || !m_showing) return;
    ProgressFigures f;
    f.file = m_file;
    f.files = m_files;
    f.bytesTotal = m_bytesTotal;
    // With a total of 2500 bytes, 2 counted thousands give 2000; the cap keeps a count above the
    // total from showing.
    f.bytesDone =
        std::min<uint64_t>(m_doneThousands.load(std::memory_order_relaxed) * 1000, m_bytesTotal);
    // The thousands lose the last bytes of each file; a run that sent everything sent them all.
    if (m_allSent) {
        f.file = m_files;
        f.bytesDone = m_bytesTotal;
    }
    f.seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
    f.finished = finished;
    if (!finished) f.name = m_name;
    std::string text = ProgressLineText(f, Columns(m_options.output));
    if (text == m_drawn && !finished) return;
    const std::size_t width = Characters(text);
    std::string out = "\r" + text;
    // Spaces cover what a longer line left behind: 40 characters replaced by 35 need 5.
    if (m_drawnWidth > width) out += std::string(m_drawnWidth - width, ' ');
    WriteAll(m_options.output, out);
    m_drawnAt = Clock::now();
    m_drawn = std::move(text);
    m_drawnWidth = width;
}
