// The run journal read back: the runs as the window lists them in its history and sums up in
// its "Ostatni eksport" line. Entries written by older versions, or damaged, read as far as
// they go.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PastRun {
    std::string when;     // "17.12.2026 02:30:05"
    std::string face;     // who ran it: "okno", "wiersz poleceń"
    std::string outcome;  // "bez błędów", "z błędami: Niepoprawne hasło", "anulowany", ...
    std::string details;  // the entry's lines after the first, as written
    // The figures line's counts; -1 where the entry has none.
    int photosSent = -1;
    int photosNotSent = -1;  // refused, cut off or never tried
    int deleted = -1;
    std::vector<std::string> offersSent;  // the offers files' local paths

    // False for a run that did nothing: declined, two offers files of one name, no lock.
    bool Started() const;
    // Anything failed or was held back: the window shows the run as needing a look.
    bool NeedsAttention() const;
};

// One entry; nothing when its first line is not a run's.
std::optional<PastRun> ParsePastRun(std::string_view entry);

// Every run in the journal, the newest first.
std::vector<PastRun> PastRuns();

// The window's line about the newest run that started: "Ostatni eksport: DD.MM.YYYY HH:MM —
// OUTCOME"; "Ostatni eksport: nieznany (…)" when the journal cannot be used; nothing when no
// run is known. `attention` (when given) says whether that run needs a look.
std::optional<std::string> LastRunLine(bool* attention = nullptr);

// The offers files of the newest run that sent any, for the file dialog to offer again.
std::vector<std::string> LastOffersFiles();
