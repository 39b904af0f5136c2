// What the run journal says of a run: one entry written from its result. export/past_runs.h
// reads the entries back.
#pragma once

#include <string>
#include <string_view>

struct ExportResult;

// Words of the entries that the reader looks for.
namespace journal_words {
inline constexpr std::string_view kClean = "bez błędów";           // the whole outcome
inline constexpr std::string_view kNotStarted = "nie rozpoczęty";  // an outcome's beginning
inline constexpr std::string_view kOffersSent = "   plik z ofertami wysłany: ";  // one per line
inline constexpr std::string_view kFigures = "   zdjęcia: ";  // the line of counts
}  // namespace journal_words

// The journal entry of a run made by `face` ("okno", "wiersz poleceń"): when it ran, what went,
// what did not, the error bits and the closing report. Nothing of the settings.
std::string JournalEntry(const ExportResult& result, const std::string& face);

// Appends the entry of a run to the data folder's journal; false when it could not be written.
bool WriteJournal(const ExportResult& result, const std::string& face);
