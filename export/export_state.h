// The process-wide values of an export run, shared by the window thread and the worker.
// Each is an atomic, so the two threads share them without a data race; relaxed order is
// enough because the end of the worker thread orders its last writes before the window reads.
#pragma once

#include <atomic>
#include <cstdint>

// Non-zero once the user has confirmed a cancel; polled by the run, the scan and the upload.
extern std::atomic<int> CancelRequested;
// Problems met by the run (ExportError bits); read by the window after the run has ended.
extern std::atomic<uint32_t> ExportErrors;
// Files still to send and their total size (wrapping above 4 GiB).
extern std::atomic<int32_t> PendingFileCount;
extern std::atomic<uint32_t> PendingByteCount;
// A photo must be newer than this (seconds since 1970 UTC) to be listed; 0: no age limit.
extern std::atomic<int64_t> PhotoCutoffTime;
// FTP connections the photos go over at once unless a run asks for fewer (the build's
// OVR_FTP_CONNECTIONS); 1 sends them one by one over the login connection.
int DefaultPhotoConnections();

enum ExportError : uint32_t {
    ErrConnect = 0x0001,
    ErrPhotoSend = 0x0002,
    ErrOffersSend = 0x0004,
    ErrOffersMissing = 0x0008,
    ErrPhotoFolderUnreadable = 0x0010,
    ErrPhotoNameRefused = 0x0020,   // a photo skipped: its name cannot go to the server
    ErrInsecure = 0x0040,           // the server's secure connection could not be trusted
    ErrPhotoNameRepeated = 0x0080,  // photos skipped: another photo has the same remote name
    ErrBadUser = 0x0100,
    ErrBadPassword = 0x0200,
    ErrLogin = 0x0400,
    ErrDeleteFailed = 0x0800,  // a photo to delete is still on the server: no answer, or busy
};

inline bool Cancelled() { return CancelRequested.load(std::memory_order_relaxed) != 0; }
