// What the run journal says of a run: one entry written from its result, and the one line the
// window shows of the last entry ("Ostatni eksport: 17.12.2026 02:30 — bez błędów").
#pragma once

#include <optional>
#include <string>

struct ExportResult;

// The journal entry of a run made by `face` ("okno", "wiersz poleceń"): when it ran, what went,
// what did not, the error bits and the closing report. Nothing of the settings.
std::string JournalEntry(const ExportResult& result, const std::string& face);

// Appends the entry of a run to the data folder's journal; false when it could not be written.
bool WriteJournal(const ExportResult& result, const std::string& face);

// "Ostatni eksport: DD.MM.YYYY HH:MM — bez błędów" (or "— z błędami: REASON", ...), from the
// journal's last entry; "Ostatni eksport: nieznany (…)" when the journal cannot be used;
// nothing when there is no journal yet.
std::optional<std::string> LastRunLine();
