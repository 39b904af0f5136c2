// One run as the journal keeps it, read back: the value the history lists and the window's
// last-run line sums up.
#pragma once

#include <string>
#include <vector>

#include "export/export_result.h"

// The faces' own names for the entries.
inline constexpr const char* kWindowFace = "okno";
inline constexpr const char* kCommandLineFace = "wiersz poleceń";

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
    bool FromWindow() const { return face == kWindowFace; }
};
