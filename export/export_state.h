// The one value an export run shares across threads: the cancel, raised by whoever asked for it
// (the window's thread, a signal) and polled by the run, the scan, the uploads and every
// connection of a batch. The error bits the run collects in its result.
#pragma once

#include <atomic>
#include <cstdint>

// Non-zero once the user has confirmed a cancel. An atomic, lock-free, so that a signal handler
// may raise it too.
extern std::atomic<int> CancelRequested;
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
    ErrOffersBroken = 0x1000,  // an offers file not sent: empty, or not what its name says
    ErrOffersShrunk = 0x2000,  // an offers file held back: much smaller than the last one sent
};

inline bool Cancelled() { return CancelRequested.load(std::memory_order_relaxed) != 0; }
