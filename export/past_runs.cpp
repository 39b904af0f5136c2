#include "export/past_runs.h"

#include <cstdio>

#include "export/run_journal.h"
#include "store/journal_file.h"

using journal_words::kFigures;
using journal_words::kNotStarted;
using journal_words::kOffersSent;

namespace {

std::string_view FirstLine(std::string_view text) { return text.substr(0, text.find('\n')); }

// "   zdjęcia: wysłane 3, odrzucone 1, przerwane lub nie wysłane 2; usunięte z serwera 4, ..."
void ReadFigures(std::string_view line, PastRun& run) {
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

}  // namespace

bool PastRun::Started() const { return !outcome.starts_with(kNotStarted); }

bool PastRun::NeedsAttention() const { return outcome != journal_words::kClean; }

std::optional<PastRun> ParsePastRun(std::string_view entry) {
    // "== DD.MM.YYYY HH:MM:SS – HH:MM:SS, FACE: OUTCOME"
    if (!entry.starts_with(kJournalEntryMark)) return std::nullopt;
    const std::string_view first = FirstLine(entry);
    constexpr std::size_t kWhen = kJournalEntryMark.size(), kWhenSize = 19;
    const std::size_t comma = first.find(", ", kWhen + kWhenSize);
    const std::size_t colon = comma == std::string_view::npos ? comma : first.find(": ", comma);
    if (first.size() < kWhen + kWhenSize || colon == std::string_view::npos) return std::nullopt;
    PastRun run;
    run.when = first.substr(kWhen, kWhenSize);
    run.face = first.substr(comma + 2, colon - comma - 2);
    run.outcome = first.substr(colon + 2);
    std::string_view rest = entry.substr(std::min(entry.size(), first.size() + 1));
    while (rest.ends_with('\n')) rest.remove_suffix(1);
    run.details = rest;
    for (std::string_view lines = rest; !lines.empty();) {
        const std::string_view line = FirstLine(lines);
        if (line.starts_with(kFigures)) ReadFigures(line, run);
        if (line.starts_with(kOffersSent))
            run.offersSent.emplace_back(line.substr(kOffersSent.size()));
        lines.remove_prefix(std::min(lines.size(), line.size() + 1));
    }
    return run;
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
        return "Ostatni eksport: nieznany (" + *problem + ")";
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

std::vector<std::string> LastOffersFiles() {
    for (const PastRun& run : PastRuns())
        if (!run.offersSent.empty()) return run.offersSent;
    return {};
}
