// The books of the photo phase: whichever way a photo went (alone over the login connection, or
// in a batch over several), its start and its end are entered here and nowhere else. Entering
// an end sets the record's time (0: a later run sends it again), the error bit, the run's
// result and the status event, and tells the dead-server watch.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "export/dead_server.h"
#include "net/upload_outcome.h"

class ExportStatus;
struct ExportResult;
struct UploadItem;

class PhotoBooks {
  public:
    // `total`: the photos the run found to send (the status line's T); `errors`: the run's
    // error bits.
    PhotoBooks(ExportStatus& status, ExportResult& result, uint32_t& errors, DeadServerWatch& watch,
               int total)
        : m_status(status), m_result(result), m_errors(errors), m_watch(watch), m_total(total) {}

    // The photo goes out. A photo that starts again (after a new login) keeps its number.
    void Started(const UploadItem& item);
    // The photo has ended; `failure` says why one that did not go failed (LastUploadFailure),
    // for the run's facts. False when files in a row got no answer: a new login is due.
    bool Ended(UploadItem& item, UploadOutcome outcome, const std::string& failure = {});
    // The photo was never tried (a cancel, or the server given up); `failed`: count it as an
    // error of the run.
    void NotTried(UploadItem& item, bool failed);

    int StartedCount() const { return m_started; }

  private:
    ExportStatus& m_status;
    ExportResult& m_result;
    uint32_t& m_errors;
    DeadServerWatch& m_watch;
    const int m_total;
    int m_started = 0;
    std::unordered_map<const UploadItem*, int> m_numbers;
};
