// What the run journal says of a run: one entry written from its result. Each entry is a line
// a person reads ("== DD.MM.YYYY HH:MM:SS – HH:MM:SS, FACE: OUTCOME"), the same in more lines,
// and one line of values (a JSON object) that is all the program reads back
// (export/past_runs.h). Every name in the readable lines is shown escaped and the values are
// JSON-escaped, so no name can end a line or begin an entry.
#pragma once

#include <string>
#include <string_view>

#include "export/past_run.h"

// The values line begins with this character; no readable line does.
inline constexpr char kJournalValuesMark = '{';

// How the run ended, in a few words: "bez błędów", "z błędami: Niepoprawne hasło", "przerwany",
// "nie rozpoczęty: …", "wstrzymano usuwanie N zdjęć z serwera". Names in it are escaped.
std::string OutcomeWords(const ExportResult& result);

// The journal entry of a run made by `face`: when it ran, what went, what did not, the error
// bits, the facts and why a run did not start. Nothing of the settings.
std::string JournalEntry(const ExportResult& result, const std::string& face);

// Appends the entry of a run to the data folder's journal; false when it could not be written.
// `mayTrim`: the caller holds the data folder's lock (only one copy may trim the journal).
bool WriteJournal(const ExportResult& result, const std::string& face, bool mayTrim = true);

// Fills `run` from an entry's values line; false when the line holds no values of a run.
bool ReadJournalValues(std::string_view line, PastRun& run);
