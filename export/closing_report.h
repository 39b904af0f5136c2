// What a face shows once a run has ended with problems: the one closing report, built from the
// run's error bits, and the notices of a run that could not start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ExportResult;

// Shown (caption "Uwaga!!!") when another copy of the program is exporting from the same data
// folder.
inline constexpr const char* kExportBusyText =
    "Eksport jest już wykonywany przez inną kopię programu.\n"
    "Spróbuj ponownie po jego zakończeniu.";

// What the user is told about two offers files of one remote name (caption "Uwaga!!!").
std::string OffersNameClashText(const std::string& name);

// The report's line for each bit set in `errors`, in the report's fixed order, each "* ...\n".
// `refusedName` is the first photo skipped for its name (ErrPhotoNameRefused), `repeatedName`
// the first one skipped because another photo has its remote name (ErrPhotoNameRepeated).
std::vector<std::string> ReportLines(uint32_t errors, const std::string& refusedName = {},
                                     const std::string& repeatedName = {});
std::vector<std::string> ReportLines(const ExportResult& result);

// The header, the lines and the closing lines; empty when `errors` is 0, since a clean run
// shows no message. `resent`: photos the server lacked and the run sent again, said (as
// information, after the problems) when there were any.
std::string ClosingReport(uint32_t errors, const std::string& refusedName = {},
                          const std::string& repeatedName = {}, std::size_t resent = 0);

// What a face shows once a run has ended: when the run could not start, the notice that another
// copy is exporting, what is wrong with the lock file, or the offers files' clash; else the
// closing report of its errors; empty for a clean run.
std::string EndOfRunReport(const ExportResult& result);

// What the report's lines stand for here, the paths, hosts and causes, shown after the report:
// "Szczegóły:" and a line "  - …" for each fact, every one escaped; empty without facts.
std::string FactsText(const std::vector<std::string>& facts);
