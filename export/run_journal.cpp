#include "export/run_journal.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "export/byte_count.h"
#include "export/closing_report.h"
#include "export/export_result.h"
#include "store/journal_file.h"

namespace {

std::string LocalTime(std::time_t t, const char* format) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

// A report line without its mark and line break: "* Niepoprawne hasło\n" gives "Niepoprawne hasło".
std::string Bare(const std::string& line) {
    std::string text = line.substr(line.compare(0, 2, "* ") == 0 ? 2 : 0);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// How the run ended, in a few words.
std::string Outcome(const ExportResult& r, const std::vector<std::string>& problems) {
    if (!r.offersNameClash.empty())
        return "nie rozpoczęty: dwa pliki z ofertami o tej samej nazwie " + r.offersNameClash;
    if (!r.started && !r.lockProblem.empty())
        return "nie rozpoczęty: nie można użyć pliku blokady (" + r.lockProblem + ")";
    if (!r.started) return "nie rozpoczęty: eksport wykonywała inna kopia programu";
    if (r.cancelled) return "anulowany";
    if (r.confirmed == false) return "nie rozpoczęty: bez zgody na wysłanie";
    // The first line of the closing report's list names the main problem.
    if (!problems.empty()) return "z błędami: " + Bare(problems.front());
    if (r.deletionsHeldBack > 0) return "bez błędów, usuwanie zdjęć wstrzymane";
    return "bez błędów";
}

// At most this many names in a line of names: the entry, and so the journal, stays bounded.
constexpr std::size_t kNamesPerLine = 50;

// "   LABEL: a.jpg, b.jpg" (and "… i N innych" past the bound); nothing for no names.
std::string NamesLine(const char* label, const std::vector<std::string>& names) {
    if (names.empty()) return {};
    std::string line = std::string("   ") + label + ": ";
    for (std::size_t i = 0; i < names.size() && i < kNamesPerLine; ++i)
        line += (i ? ", " : "") + names[i];
    if (names.size() > kNamesPerLine)
        line += " i " + std::to_string(names.size() - kNamesPerLine) + " innych";
    return line + "\n";
}

// What the look at the server's folder found, for a run that logged in.
std::string ServerCheckLines(const ExportResult& r) {
    if (!r.connected) return {};
    if (!r.serverChecked) return "   sprawdzenie plików na serwerze pominięte\n";
    return NamesLine("brakowało na serwerze, wysłane ponownie", r.photosResent) +
           NamesLine("zastane na serwerze, zapisane jako wysłane", r.photosAdopted) +
           NamesLine("zdjęcia na serwerze bez odpowiednika w katalogu", r.serverLeftovers);
}

}  // namespace

std::string JournalEntry(const ExportResult& r, const std::string& face) {
    std::string bytes = FormatByteCount(r.bytesSent);
    bytes.erase(0, bytes.find_first_not_of(' '));
    std::string entry(kJournalEntryMark);
    const std::vector<std::string> problems = ReportLines(r);
    entry += LocalTime(r.startTime, "%d.%m.%Y %H:%M:%S") + " – " +
             LocalTime(r.endTime, "%H:%M:%S") + ", " + face + ": " + Outcome(r, problems) + "\n";
    char figures[512];
    std::snprintf(figures, sizeof figures,
                  "   zdjęcia: wysłane %zu, odrzucone %zu, przerwane lub nie wysłane %zu; "
                  "usunięte z serwera %zu, pozostawione %zu (wstrzymane %d); "
                  "pliki z ofertami: wysłane %zu, nie wysłane %zu; %s; błędy 0x%04" PRIX32 "\n",
                  r.photosSent.size(), r.photosRefused.size(), r.photosCutOff.size(),
                  r.deleted.size(), r.deletionsKept.size(), r.deletionsHeldBack,
                  r.offersSent.size(), r.offersFailed.size(), bytes.c_str(), r.errors);
    entry += figures;
    for (const std::string& line : problems) entry += "   " + line;
    for (const std::string& fact : r.facts) entry += "   - " + fact + "\n";
    entry += ServerCheckLines(r);
    return entry + "\n";
}

bool WriteJournal(const ExportResult& result, const std::string& face) {
    return AppendJournalEntry(JournalEntry(result, face));
}

std::optional<std::string> LastRunLine() {
    if (const std::optional<std::string> problem = JournalProblem())
        return "Ostatni eksport: nieznany (" + *problem + ")";
    const std::optional<std::string> entry = LastJournalEntry();
    // "== DD.MM.YYYY HH:MM:SS – HH:MM:SS, FACE: OUTCOME"
    constexpr std::size_t kDate = kJournalEntryMark.size(), kMinutes = 16;
    if (!entry || entry->size() < kDate + kMinutes) return std::nullopt;
    const std::size_t colon = entry->find(": ", kDate + kMinutes);
    const std::size_t end = entry->find('\n');
    if (colon == std::string::npos || colon > end) return std::nullopt;
    return "Ostatni eksport: " + entry->substr(kDate, kMinutes) + " — " +
           entry->substr(colon + 2, end - colon - 2);
}
