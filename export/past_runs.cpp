#include "export/past_runs.h"

#include <cstdio>

#include "base/visible_text.h"
#include "export/run_journal.h"
#include "store/journal_file.h"

namespace {

std::string_view FirstLine(std::string_view text) { return text.substr(0, text.find('\n')); }

// The counts line of an earlier version's entry: "   zdjęcia: wysłane 3, odrzucone 1,
// przerwane lub nie wysłane 2; usunięte z serwera 4, ..."
void ReadEarlierFigures(std::string_view line, PastRun& run) {
    constexpr std::string_view kFigures = "   zdjęcia: ";
    if (!line.starts_with(kFigures)) return;
    int sent = 0, refused = 0, cut = 0, deleted = 0;
    const std::string text(line.substr(kFigures.size()));
    if (std::sscanf(text.c_str(),
                    "wysłane %d, odrzucone %d, przerwane lub nie wysłane %d; "
                    "usunięte z serwera %d",
                    &sent, &refused, &cut, &deleted) != 4)
        return;
    run.photosSent = sent;
    run.photosNotSent = refused + cut;
    run.deleted = deleted;
}

// An entry of an earlier version, which holds no values: its first line says when, who and
// how ("== DD.MM.YYYY HH:MM:SS – HH:MM:SS, FACE: OUTCOME"); the rest is shown as it stands.
// Nothing of it is trusted beyond showing it: it never offers files to send.
std::optional<PastRun> EarlierEntry(std::string_view entry) {
    const std::string_view first = FirstLine(entry);
    constexpr std::size_t kWhen = kJournalEntryMark.size(), kWhenSize = 19;
    const std::size_t comma = first.find(", ", kWhen + kWhenSize);
    const std::size_t colon = comma == std::string_view::npos ? comma : first.find(": ", comma);
    if (first.size() < kWhen + kWhenSize || colon == std::string_view::npos) return std::nullopt;
    PastRun run;
    run.when = VisibleText(first.substr(kWhen, kWhenSize));
    run.face = first.substr(comma + 2, colon - comma - 2);
    run.outcome = VisibleText(first.substr(colon + 2));
    if (run.outcome == "bez błędów") {
        run.end = RunEnd::kClean;
    } else if (run.outcome.starts_with("nie rozpoczęty: bez zgody")) {
        run.end = RunEnd::kDeclined;
    } else if (run.outcome.starts_with("nie rozpoczęty")) {
        run.end = RunEnd::kNotStarted;
    } else if (run.outcome == "anulowany") {
        run.end = RunEnd::kCancelled;
    }
    std::string_view rest = entry.substr(std::min(entry.size(), first.size() + 1));
    while (rest.ends_with('\n')) rest.remove_suffix(1);
    // Shown line by line, each line escaped as the window shows any text of a file.
    for (std::string_view lines = rest; !lines.empty();) {
        const std::string_view line = FirstLine(lines);
        ReadEarlierFigures(line, run);
        run.details += VisibleText(line) + "\n";
        lines.remove_prefix(std::min(lines.size(), line.size() + 1));
    }
    return run;
}

}  // namespace

std::optional<PastRun> ParsePastRun(std::string_view entry) {
    if (!entry.starts_with(kJournalEntryMark)) return std::nullopt;
    // The values line: the one line that begins with its mark.
    for (std::string_view lines = entry; !lines.empty();) {
        const std::string_view line = FirstLine(lines);
        PastRun run;
        if (ReadJournalValues(line, run)) return run;
        lines.remove_prefix(std::min(lines.size(), line.size() + 1));
    }
    return EarlierEntry(entry);
}

std::vector<PastRun> PastRuns() {
    std::vector<PastRun> runs;
    const std::vector<std::string> entries = JournalEntries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (std::optional<PastRun> run = ParsePastRun(*it)) runs.push_back(std::move(*run));
    return runs;
}

std::optional<std::string> LastRunLine(bool* attention) {
    if (attention) *attention = false;
    if (const std::optional<std::string> problem = JournalProblem()) {
        if (attention) *attention = true;
        return "Ostatni eksport: nieznany (" + VisibleText(*problem) + ")";
    }
    // A run declined at its question did nothing: the line goes on showing the one before.
    for (const PastRun& run : PastRuns()) {
        if (!run.Started()) continue;
        if (attention) *attention = run.NeedsAttention();
        // The date and the minute: "17.12.2026 02:30".
        return "Ostatni eksport: " + run.when.substr(0, 16) + " — " + run.outcome;
    }
    return std::nullopt;
}

std::vector<std::string> LastWindowOffersFiles() {
    for (const PastRun& run : PastRuns())
        if (run.fromValues && run.FromWindow() && !run.offersSent.empty()) return run.offersSent;
    return {};
}
