// What an export run reports while it goes, as values: the faces draw these their own way. The
// calls come on the run's thread, in the order things happen; an implementation must not block
// for long (a slow face slows the export).
#pragma once

#include <cstdint>
#include <string>

#include "net/upload_outcome.h"

struct ExportResult;

// How the deletion of a vanished photo ended.
enum class DeletionOutcome {
    kDropped,     // deleted, or its record too old to keep: the history forgets it
    kKept,        // still on the server; its record stays for the next run
    kCancelled,   // kept because of a cancel
    kServerGone,  // kept because the server stopped answering
};

class ExportStatus {
  public:
    virtual ~ExportStatus() = default;

    // The scan is done: `files` photos and offers files of `bytes` bytes (32-bit, wrapping, as
    // the confirmation counts them) are due.
    virtual void Prepared(int files, uint32_t bytes) = 0;
    // Logging in to the server, and the failure of that login.
    virtual void Connecting() = 0;
    virtual void ConnectFailed() = 0;
    // The login found no server and is tried again in `seconds` (see connectRetries).
    virtual void ConnectRetry(int seconds) { (void)seconds; }
    // Photo `number` of `total` (counted in the order they start) goes out.
    virtual void PhotoStarted(const std::string& name, int number, int total, uint64_t size) = 0;
    // Bytes sent so far of the files in flight, and their total size; `runSent`: the bytes of
    // the whole run so far (the files sent whole, and those in flight). Called about twenty
    // times a second while files go, and just before each ends; `sent` falls when a file ends.
    virtual void BytesInFlight(uint64_t sent, uint64_t total, uint64_t runSent) = 0;
    // The photo `name` has ended.
    virtual void PhotoEnded(const std::string& name, UploadOutcome outcome) = 0;
    // A vanished photo is being deleted from the server.
    virtual void DeletionStarted(const std::string& name) = 0;
    virtual void DeletionEnded(const std::string& name, DeletionOutcome outcome) = 0;
    // The deletions are over (also when none were due).
    virtual void DeletionsDone() = 0;
    // An offers file (`path`, sent as `remote`) goes out; `found` false when it is missing.
    virtual void OffersStarted(const std::string& remote, uint64_t size) = 0;
    virtual void OffersEnded(const std::string& path, bool sent, bool found) = 0;
    // The run has ended; nothing is reported after this.
    virtual void Finished(const ExportResult& result) = 0;
};
