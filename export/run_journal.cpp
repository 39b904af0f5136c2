#include "export/run_journal.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "export/byte_count.h"
#include "export/closing_report.h"
#include "export/export_result.h"
#include "platform/local_time.h"
#include "store/journal_file.h"

namespace {

std::string FormatTime(std::time_t t, const char* format) {
    const std::tm tm = LocalTime(t);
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
    using journal_words::kNotStarted;
    if (!r.offersNameClash.empty())
        return std::string(kNotStarted) + ": dwa pliki z ofertami o tej samej nazwie " +
               r.offersNameClash;
    if (!r.started && !r.lockProblem.empty())
        return std::string(kNotStarted) + ": nie można użyć pliku blokady (" + r.lockProblem + ")";
    if (!r.started) return std::string(kNotStarted) + ": eksport wykonywała inna kopia programu";
    if (r.cancelled) return "anulowany";
    if (r.confirmed == false) return std::string(kNotStarted) + ": bez zgody na wysłanie";
    // The first line of the closing report's list names the main problem.
    if (!problems.empty()) return "z błędami: " + Bare(problems.front());
    // Not "bez błędów": photos the user meant to delete may still be on the server.
    if (r.deletionsHeldBack > 0)
        return "wstrzymano usuwanie " + std::to_string(r.deletionsHeldBack) + " " +
               (r.deletionsHeldBack == 1 ? "zdjęcia" : "zdjęć") + " z serwera";
    return std::string(journal_words::kClean);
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

// One line per offers file: they are few, and a path may hold ", ".
std::string OffersLines(std::string_view label, const std::vector<std::string>& paths) {
    std::string lines;
    for (std::size_t i = 0; i < paths.size() && i < kNamesPerLine; ++i)
        lines += std::string(label) + paths[i] + "\n";
    return lines;
}

// Which files went and which did not, by name, so that "was this photo sent, and when?" has
// an answer.
std::string FileLines(const ExportResult& r) {
    return NamesLine("wysłane", r.photosSent) + NamesLine("odrzucone", r.photosRefused) +
           NamesLine("przerwane lub nie wysłane", r.photosCutOff) +
           NamesLine("usunięte z serwera", r.deleted) +
           NamesLine("pozostawione na serwerze", r.deletionsKept) +
           OffersLines(journal_words::kOffersSent, r.offersSent) +
           OffersLines("   plik z ofertami nie wysłany: ", r.offersFailed);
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
    entry += FormatTime(r.startTime, "%d.%m.%Y %H:%M:%S") + " – " +
             FormatTime(r.endTime, "%H:%M:%S") + ", " + face + ": " + Outcome(r, problems) + "\n";
    char figures[512];
    std::snprintf(figures, sizeof figures,
                  "%.*swysłane %zu, odrzucone %zu, przerwane lub nie wysłane %zu; "
                  "usunięte z serwera %zu, pozostawione %zu (wstrzymane %d); "
                  "pliki z ofertami: wysłane %zu, nie wysłane %zu; %s; błędy 0x%04" PRIX32 "\n",
                  static_cast<int>(journal_words::kFigures.size()), journal_words::kFigures.data(),
                  r.photosSent.size(), r.photosRefused.size(), r.photosCutOff.size(),
                  r.deleted.size(), r.deletionsKept.size(), r.deletionsHeldBack,
                  r.offersSent.size(), r.offersFailed.size(), bytes.c_str(), r.errors);
    entry += figures;
    for (const std::string& line : problems) entry += "   " + line;
    for (const std::string& fact : r.facts) entry += "   - " + fact + "\n";
    entry += FileLines(r);
    entry += ServerCheckLines(r);
    return entry + "\n";
}

bool WriteJournal(const ExportResult& result, const std::string& face) {
    return AppendJournalEntry(JournalEntry(result, face));
}
