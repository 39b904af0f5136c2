// The run journal read back: the runs as the window lists them in its history and sums up in
// its "Ostatni eksport" line. Only an entry's values are read; an entry written by an earlier
// version (no values) is shown as the text it is, its first line giving when, who and how.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_result.h"

// How a run ended, as its values say.
enum class RunEnd { kClean, kErrors, kCancelled, kDeclined, kNotStarted, kHeldBack };

struct PastRun {
    std::string when;     // "17.12.2026 02:30:05"
    std::string face;     // who ran it: "okno", "wiersz poleceń"
    std::string outcome;  // "bez błędów", "z błędami: Niepoprawne hasło", "przerwany", ...
    RunEnd end = RunEnd::kErrors;
    std::string details;  // what the entry says after its first line, for a person to read
    // The counts; -1 where the entry has none.
    int photosSent = -1;
    int photosNotSent = -1;  // refused, cut off or never tried
    int deleted = -1;
    std::vector<std::string> offersSent;  // the offers files' local paths
    // The run's values (each list of names cut to the entry's bound); false for an entry of an
    // earlier version, read as text.
    bool fromValues = false;
    ExportResult result;

    // False for a run that did nothing: declined, another copy exporting, no settings, two
    // offers files of one name, no lock.
    bool Started() const { return end != RunEnd::kNotStarted && end != RunEnd::kDeclined; }
    // Anything failed, was cut off, held back or kept from starting: the window shows the run
    // as needing a look. The user's own "Nie" does not.
    bool NeedsAttention() const { return end != RunEnd::kClean && end != RunEnd::kDeclined; }
    bool FromWindow() const;
};

// One entry; nothing when it is no run's.
std::optional<PastRun> ParsePastRun(std::string_view entry);

// Every run in the journal, the newest first.
std::vector<PastRun> PastRuns();

// The window's line about the newest run that started: "Ostatni eksport: DD.MM.YYYY HH:MM —
// OUTCOME"; "Ostatni eksport: nieznany (…)" when the journal cannot be used; nothing when no
// run is known. `attention` (when given) says whether that run needs a look.
std::optional<std::string> LastRunLine(bool* attention = nullptr);

// The offers files of the window's newest export that sent any, for the file dialog to offer
// again; a run without the window never sets them.
std::vector<std::string> LastWindowOffersFiles();
