// One whole export: settings snapshot, history, photo scan, the user's confirmation,
// connection, new and changed photos sent, vanished photos removed from the server (as the
// options allow), offers files sent, history written back.
//
// The run takes an ExportRequest, reports what happens to an ExportStatus as it goes and
// returns an ExportResult. It watches CancelRequested at fixed points. The history file is
// rewritten only after a successful connection.
//
// One export at a time per data folder: the run holds the data folder's lock from its start to
// its end, and a run that cannot have it does nothing (result.started is false). Nor does a
// run given two offers files of one remote name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/export_request.h"
#include "export/export_result.h"
#include "export/export_status.h"

// Seconds a record of a vanished photo is kept when it could not be deleted (183 days).
inline constexpr int64_t HistoryKeepSeconds = 15811200;
// The month of the "only newer than" option (30.5 days).
inline constexpr int64_t SecondsPerMonth = 2635200;

// The export run. `status` hears every event up to Finished(result), on every path.
ExportResult RunExport(const ExportRequest& request, ExportStatus& status);

// What a run would do now, found as the run finds it but without asking or writing anything (a
// dry run). The request's questions are not asked; with serverCheck it logs in to list the
// server's folder, and changes nothing there either.
struct ExportPreview {
    std::vector<std::string> photos;     // local paths of the photos that would be sent
    std::vector<std::string> offers;     // offers files that would be sent (found ones)
    std::vector<std::string> missing;    // offers files not found
    std::vector<std::string> deletions;  // server names that would be deleted
    int fileCount = 0;                   // photos and offers files to send
    uint32_t byteCount = 0;              // their size, as the confirmation counts it
    uint32_t errors = 0;                 // ExportError bits known before connecting
    bool massDeletion = false;           // the run would ask the mass-deletion question
    std::string refusedName;             // as in ExportResult
    std::string repeatedName;            // as in ExportResult
    // The look at the server's folder (with the request's serverCheck): whether it could be had,
    // and the photos it would send again, record as sent, and the server's unaccounted photos.
    bool serverChecked = false;
    std::vector<std::string> resend;
    std::vector<std::string> adopted;
    std::vector<std::string> leftovers;
    // Offers files that would not go: empty or broken, or much smaller than the last one sent
    // (held back unless confirmed); remote names a cut-off run left aside, which a real run's
    // login would put back. `facts`: why, as a run's facts say it.
    std::vector<std::string> offersBroken;
    std::vector<std::string> offersShrunk;
    std::vector<std::string> offersAside;
    std::vector<std::string> facts;
    // Why the server could not be looked at, as a run would tell it: the login's error bits are
    // in `errors`; an untrusted certificate's problem and fingerprint here.
    std::string securityProblem;
    std::string presentedFingerprint;
};
ExportPreview PreviewExport(const ExportRequest& request);
