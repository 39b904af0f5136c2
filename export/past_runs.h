// The run journal read back: the runs as the window lists them in its history and sums up in
// its "Ostatni eksport" line. Only an entry's values are read; an entry written by an earlier
// version (no values) is shown as the text it is, its first line giving when, who and how.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/past_run.h"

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
