#include "export/run_journal.h"

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>

#include "base/visible_text.h"
#include "export/byte_count.h"
#include "export/closing_report.h"
#include "export/export_result.h"
#include "platform/local_time.h"
#include "store/journal_file.h"

using Json = nlohmann::json;

namespace {

// The values' layout; a reader takes any entry of this format or an earlier one.
constexpr int kFormat = 1;

// At most this many names in a list: the entry, and so the journal, stays bounded.
constexpr std::size_t kNamesPerList = 50;

// The lists of names a run keeps, each with its key among the values and its words in the
// readable lines. A new list of the result goes here and is written and read back with the
// others.
struct NameList {
    const char* key;
    std::vector<std::string> ExportResult::*names;
    const char* words;
    bool oneALine;       // paths, which may hold ", ": one line each
    bool serverChecked;  // what the look at the server found: said only after it
};
constexpr NameList kNameLists[] = {
    {"sent", &ExportResult::photosSent, "wysłane", false, false},
    {"refused", &ExportResult::photosRefused, "odrzucone", false, false},
    {"cut_off", &ExportResult::photosCutOff, "przerwane lub nie wysłane", false, false},
    {"deleted", &ExportResult::deleted, "usunięte z serwera", false, false},
    {"kept", &ExportResult::deletionsKept, "pozostawione na serwerze", false, false},
    {"offers_sent", &ExportResult::offersSent, "plik z ofertami wysłany", true, false},
    {"offers_failed", &ExportResult::offersFailed, "plik z ofertami nie wysłany", true, false},
    {"offers_broken", &ExportResult::offersBroken, "pusty albo uszkodzony, nie wysłany", true,
     false},
    {"offers_shrunk", &ExportResult::offersShrunk, "dużo mniejszy niż ostatnio, nie wysłany", true,
     false},
    {"offers_restored", &ExportResult::offersRestored, "przywrócone na serwerze pliki z ofertami",
     false, false},
    {"resent", &ExportResult::photosResent, "brakowało na serwerze, wysłane ponownie", false, true},
    {"adopted", &ExportResult::photosAdopted, "zastane na serwerze, zapisane jako wysłane", false,
     true},
    {"leftovers", &ExportResult::serverLeftovers, "zdjęcia na serwerze bez odpowiednika w katalogu",
     false, true},
};

// The texts a run keeps besides its lists.
struct TextValue {
    const char* key;
    std::string ExportResult::*text;
};
constexpr TextValue kTexts[] = {
    {"lock_problem", &ExportResult::lockProblem},
    {"settings_problem", &ExportResult::settingsProblem},
    {"offers_name_clash", &ExportResult::offersNameClash},
    {"refused_name", &ExportResult::refusedName},
    {"repeated_name", &ExportResult::repeatedName},
    {"security_problem", &ExportResult::securityProblem},
    {"fingerprint", &ExportResult::presentedFingerprint},
};

struct FlagValue {
    const char* key;
    bool ExportResult::*flag;
};
constexpr FlagValue kFlags[] = {
    {"started", &ExportResult::started},
    {"confirmed", &ExportResult::confirmed},
    {"connected", &ExportResult::connected},
    {"cancelled", &ExportResult::cancelled},
    {"server_checked", &ExportResult::serverChecked},
};

constexpr struct {
    RunEnd end;
    const char* key;
} kEnds[] = {
    {RunEnd::kClean, "clean"},
    {RunEnd::kErrors, "errors"},
    {RunEnd::kCancelled, "cancelled"},
    {RunEnd::kDeclined, "declined"},
    {RunEnd::kNotStarted, "not_started"},
    {RunEnd::kHeldBack, "held_back"},
};

RunEnd EndOf(const ExportResult& r) {
    if (!r.started || !r.offersNameClash.empty() || !r.settingsProblem.empty())
        return RunEnd::kNotStarted;
    if (r.cancelled) return RunEnd::kCancelled;
    if (!r.confirmed) return RunEnd::kDeclined;
    if (r.errors) return RunEnd::kErrors;
    if (r.deletionsHeldBack > 0) return RunEnd::kHeldBack;
    return RunEnd::kClean;
}

// Why a run did not start, as a key among the values.
const char* NotStartedReason(const ExportResult& r) {
    if (!r.settingsProblem.empty()) return "no_settings";
    if (!r.offersNameClash.empty()) return "offers_name_clash";
    if (!r.lockProblem.empty()) return "lock";
    return "busy";
}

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

// The report's lines without their marks; the names in them come escaped, and a line may go on
// in a second one.
std::vector<std::string> BareReportLines(const ExportResult& r) {
    std::vector<std::string> lines = ReportLines(r);
    for (std::string& line : lines) line = Bare(line);
    return lines;
}

// THE mapping from a run's result to the journal's values.
Json ValuesOf(const ExportResult& r, const std::string& face) {
    Json values = {{"format", kFormat},
                   {"face", face},
                   {"start", static_cast<int64_t>(r.startTime)},
                   {"end", static_cast<int64_t>(r.endTime)},
                   {"errors", r.errors},
                   {"held_back", r.deletionsHeldBack},
                   {"bytes", r.bytesSent}};
    const RunEnd end = EndOf(r);
    for (const auto& e : kEnds)
        if (e.end == end) values["outcome"] = e.key;
    if (end == RunEnd::kNotStarted) values["not_started"] = NotStartedReason(r);
    for (const FlagValue& f : kFlags) values[f.key] = r.*f.flag;
    for (const TextValue& t : kTexts)
        if (!(r.*t.text).empty()) values[t.key] = r.*t.text;
    Json files = Json::object(), counts = Json::object();
    for (const NameList& list : kNameLists) {
        const std::vector<std::string>& names = r.*list.names;
        if (names.empty()) continue;
        counts[list.key] = names.size();
        Json kept = Json::array();
        for (std::size_t i = 0; i < names.size() && i < kNamesPerList; ++i)
            kept.push_back(names[i]);
        files[list.key] = std::move(kept);
    }
    values["counts"] = std::move(counts);
    values["files"] = std::move(files);
    Json facts = Json::array();
    for (std::size_t i = 0; i < r.facts.size() && i < kNamesPerList; ++i)
        facts.push_back(r.facts[i]);
    values["facts"] = std::move(facts);
    return values;
}

// The reverse: the result as far as the values keep it. Throws Json::exception on a value of
// the wrong kind.
ExportResult ResultOf(const Json& values) {
    ExportResult r;
    r.startTime = static_cast<std::time_t>(values.value("start", int64_t{0}));
    r.endTime = static_cast<std::time_t>(values.value("end", int64_t{0}));
    r.errors = values.value("errors", uint32_t{0});
    r.deletionsHeldBack = values.value("held_back", 0);
    r.bytesSent = values.value("bytes", uint64_t{0});
    for (const FlagValue& f : kFlags) r.*f.flag = values.value(f.key, r.*f.flag);
    for (const TextValue& t : kTexts) r.*t.text = values.value(t.key, std::string());
    const Json files = values.value("files", Json::object());
    for (const NameList& list : kNameLists)
        r.*list.names = files.value(list.key, std::vector<std::string>());
    r.facts = values.value("facts", std::vector<std::string>());
    return r;
}

// How many names the list `key` had (it keeps at most kNamesPerList).
std::size_t CountOf(const Json& values, const NameList& list, const ExportResult& r) {
    const Json counts = values.value("counts", Json::object());
    return counts.value(list.key, (r.*list.names).size());
}

// The readable lines after the first, each indented, every name escaped: the figures, the
// report's lines, the facts, the files by kind.
std::string ReadableLines(const Json& values, const ExportResult& r) {
    auto count = [&](const char* key) {
        for (const NameList& list : kNameLists)
            if (std::string_view(list.key) == key) return CountOf(values, list, r);
        return std::size_t{0};
    };
    std::string bytes = FormatByteCount(r.bytesSent);
    bytes.erase(0, bytes.find_first_not_of(' '));
    std::string text = "   zdjęcia: wysłane " + std::to_string(count("sent")) + ", odrzucone " +
                       std::to_string(count("refused")) + ", przerwane lub nie wysłane " +
                       std::to_string(count("cut_off")) + "; usunięte z serwera " +
                       std::to_string(count("deleted")) + ", pozostawione " +
                       std::to_string(count("kept")) + " (wstrzymane " +
                       std::to_string(r.deletionsHeldBack) + "); pliki z ofertami: wysłane " +
                       std::to_string(count("offers_sent")) + ", nie wysłane " +
                       std::to_string(count("offers_failed")) + "; " + bytes + "\n";
    for (std::string line : BareReportLines(r)) {
        for (std::size_t at = 0; (at = line.find('\n', at)) != std::string::npos; at += 4)
            line.insert(at + 1, "   ");
        text += "   * " + line + "\n";
    }
    for (const std::string& fact : r.facts) text += "   - " + VisibleText(fact) + "\n";
    if (r.connected && !r.serverChecked) text += "   sprawdzenie plików na serwerze pominięte\n";
    for (const NameList& list : kNameLists) {
        // Sorted, so that a name is found where the eye looks for it.
        std::vector<std::string> names = r.*list.names;
        std::sort(names.begin(), names.end());
        if (names.empty() || (list.serverChecked && !(r.connected && r.serverChecked))) continue;
        if (list.oneALine) {
            for (const std::string& name : names)
                text += std::string("   ") + list.words + ": " + VisibleText(name) + "\n";
            continue;
        }
        text += std::string("   ") + list.words + ": ";
        for (std::size_t i = 0; i < names.size(); ++i)
            text += (i ? ", " : "") + VisibleText(names[i]);
        const std::size_t total = CountOf(values, list, r);
        if (total > names.size()) text += " i " + std::to_string(total - names.size()) + " innych";
        text += "\n";
    }
    return text;
}

std::string When(std::time_t t) { return FormatTime(t, "%d.%m.%Y %H:%M:%S"); }

}  // namespace

std::string OutcomeWords(const ExportResult& r) {
    const std::string notStarted = "nie rozpoczęty: ";
    if (!r.settingsProblem.empty()) return notStarted + VisibleText(r.settingsProblem);
    if (!r.offersNameClash.empty())
        return notStarted + "dwa pliki z ofertami o tej samej nazwie " +
               VisibleText(r.offersNameClash);
    if (!r.started && !r.lockProblem.empty()) {
        // The lock's message has a second line of advice: the first says what is wrong.
        const std::string first = r.lockProblem.substr(0, r.lockProblem.find('\n'));
        return notStarted + "nie można użyć pliku blokady (" + VisibleText(first) + ")";
    }
    if (!r.started) return notStarted + "eksport wykonywała inna kopia programu";
    if (r.cancelled) return "przerwany";
    if (!r.confirmed) return notStarted + "bez zgody na wysłanie";
    // The first line of the closing report's list names the main problem.
    if (const std::vector<std::string> lines = BareReportLines(r); !lines.empty())
        return "z błędami: " + lines.front().substr(0, lines.front().find('\n'));
    // Not "bez błędów": photos the user meant to delete may still be on the server.
    if (r.deletionsHeldBack > 0)
        return "wstrzymano usuwanie " + std::to_string(r.deletionsHeldBack) + " " +
               (r.deletionsHeldBack == 1 ? "zdjęcia" : "zdjęć") + " z serwera";
    return "bez błędów";
}

std::string JournalEntry(const ExportResult& r, const std::string& face) {
    const Json values = ValuesOf(r, face);
    std::string entry(kJournalEntryMark);
    entry += When(r.startTime) + " – " + FormatTime(r.endTime, "%H:%M:%S") + ", " +
             VisibleText(face) + ": " + OutcomeWords(r) + "\n";
    // The readable lines from the values as they will be read back.
    entry += ReadableLines(values, ResultOf(values));
    // Bytes that are no UTF-8 (a file name of another system) cannot be JSON: they read back
    // as U+FFFD, and the readable lines above keep them escaped.
    entry += values.dump(-1, ' ', false, Json::error_handler_t::replace);
    return entry + "\n\n";
}

bool WriteJournal(const ExportResult& result, const std::string& face, bool mayTrim) {
    return AppendJournalEntry(JournalEntry(result, face), mayTrim);
}

bool ReadJournalValues(std::string_view line, PastRun& run) {
    if (line.empty() || line.front() != kJournalValuesMark) return false;
    const Json values = Json::parse(line, nullptr, false);
    if (values.is_discarded() || !values.is_object() || !values.contains("format")) return false;
    try {
        PastRun read;
        read.result = ResultOf(values);
        const ExportResult& r = read.result;
        read.face = values.value("face", std::string());
        read.when = When(r.startTime);
        read.end = EndOf(r);
        read.outcome = OutcomeWords(r);
        for (const auto& e : kEnds)
            if (values.value("outcome", std::string()) == e.key) read.end = e.end;
        const auto count = [&](const char* key) {
            for (const NameList& list : kNameLists)
                if (std::string_view(list.key) == key)
                    return static_cast<int>(CountOf(values, list, r));
            return 0;
        };
        read.photosSent = count("sent");
        read.photosNotSent = count("refused") + count("cut_off");
        read.deleted = count("deleted");
        read.offersSent = r.offersSent;
        read.details = ReadableLines(values, r);
        read.fromValues = true;
        run = std::move(read);
        return true;
    } catch (const Json::exception&) {
        return false;
    }
}
