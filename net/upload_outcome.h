// How one upload ended, for a caller that must tell a dead server from a refusal. Apart from
// the network layer's calls so that whoever only reports an outcome needs nothing else of it.
#pragma once

enum class UploadOutcome {
    kSent,            // the whole file reached the server and the server confirmed it
    kLocalFailure,    // the local file could not be opened or read, is no regular file, or
                      // its size changed while it was sent
    kRefused,         // the server answered with an error (a refused STOR, a 426...)
    kNetworkFailure,  // no answer: not connected, connection lost, refused
    kCancelled,       // the cancel check
    kTimedOut,        // no answer within the time-outs: the server may be frozen
};

// The server did not answer: the file's fate on the server is unknown.
inline bool NoAnswer(UploadOutcome outcome) {
    return outcome == UploadOutcome::kNetworkFailure || outcome == UploadOutcome::kTimedOut;
}

// Whether a failed upload left a file of ours, whole or in part, that must be deleted: only
// when the server had accepted the STOR. A STOR refused or never answered left the server's
// earlier copy as it was, and that copy is worth more than nothing.
inline bool LeftPartialFile(UploadOutcome outcome, bool storeAccepted) {
    return outcome != UploadOutcome::kSent && storeAccepted;
}
