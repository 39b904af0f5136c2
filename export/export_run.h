// One whole export, run on a worker thread: settings snapshot, history, photo scan, the
// user's confirmation, connection, new and changed photos sent, vanished photos removed from
// the server (as the options allow), offers files sent, history written back.
//
// The run talks to its window only through ExportWindow. It watches CancelRequested at fixed
// points and leaves its outcome in ExportErrors, which the window reports once the thread
// has ended. The history file is rewritten only after a successful connection.
//
// One export at a time per data folder: the run holds the data folder's lock from its start to
// its end, and a run that cannot have it does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ExportWindow;

// Seconds a record of a vanished photo is kept when it could not be deleted (183 days).
inline constexpr int64_t HistoryKeepSeconds = 15811200;
// The month of the "only newer than" option (30.5 days).
inline constexpr int64_t SecondsPerMonth = 2635200;
// A deletion of at least this many photos, and of more than half of those sent, is asked
// about a second time.
inline constexpr int MassDeletionMinimum = 10;

// Shown (caption "Uwaga!!!") when another copy of the program is exporting from the same data
// folder.
inline constexpr const char* kExportBusyText =
    "Eksport jest już wykonywany przez inną kopię programu.\n"
    "Spróbuj ponownie po jego zakończeniu.";

struct ExportResult {
    bool started = true;      // false: another export holds the data folder; nothing was done
    std::string refusedName;  // the first photo skipped for its name (ErrPhotoNameRefused)
};

// The export run.
ExportResult RunExport(ExportWindow& window);

// What a run would do now, found as the run finds it but without asking, connecting or writing
// anything (a dry run). The window's Confirm and ConfirmMassDeletion are not called.
struct ExportPreview {
    std::vector<std::string> photos;     // local paths of the photos that would be sent
    std::vector<std::string> offers;     // offers files that would be sent (found ones)
    std::vector<std::string> missing;    // offers files not found
    std::vector<std::string> deletions;  // server names that would be deleted
    int fileCount = 0;                   // photos and offers files to send
    uint32_t byteCount = 0;              // their size, as the confirmation counts it
    uint32_t errors = 0;                 // ExportError bits known before connecting
    bool massDeletion = false;           // the run would ask ConfirmMassDeletion
    std::string refusedName;             // as in ExportResult
};
ExportPreview PreviewExport(ExportWindow& window);

// The text of the mass-deletion question: `count` photos to delete of `recorded` sent.
std::string MassDeletionQuestion(int count, int recorded);
