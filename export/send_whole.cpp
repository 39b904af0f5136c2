#include "export/send_whole.h"

#include "export/remote_steps.h"
#include "export/upload_file.h"

namespace {

// Moves the server's `name` aside to `aside`, over a stale aside copy of ours if there is one.
Step MoveAside(InternetHandle connection, const std::string& name, const std::string& aside) {
    Step step = RenameStep(connection, name, aside);
    if (step == Step::kRefused && FtpLastRefusedCommand() == "RNTO") {
        // An aside copy left by a run that stopped halfway; the file itself is still in place.
        DeleteQuietly(connection, aside);
        step = RenameStep(connection, name, aside);
    }
    return step;
}

}  // namespace

UploadOutcome SendWhole(InternetHandle connection, const std::string& remoteName,
                        const std::string& localPath, TransferProgress* progress) {
    const UploadOutcome sent = SendFile(connection, remoteName, localPath, 0, progress);
    // Only a STOR the server refused outright may be a name it will not write over.
    if (sent != UploadOutcome::kRefused || FtpFileAccepted(connection)) return sent;
    if (PresenceOf(connection, remoteName) != Presence::kThere) return sent;
    const std::string aside = remoteName + kAsideSuffix;
    switch (MoveAside(connection, remoteName, aside)) {
        case Step::kDone:
            break;
        case Step::kRefused:
            return sent;
        case Step::kNoAnswer:
            return NoAnswerOutcome();
    }
    const UploadOutcome again = SendFile(connection, remoteName, localPath, 0, progress);
    if (again == UploadOutcome::kSent) {
        DeleteQuietly(connection, aside);
        return again;
    }
    // The upload deleted its part: the old file goes back under its name.
    if (RenameStep(connection, aside, remoteName) == Step::kNoAnswer && !NoAnswer(again))
        return NoAnswerOutcome();
    return again;
}

bool LeftAside(InternetHandle connection, const std::string& remoteName) {
    return PresenceOf(connection, remoteName + kAsideSuffix) == Presence::kThere &&
           PresenceOf(connection, remoteName) == Presence::kGone;
}

bool PutBackAside(InternetHandle connection, const std::string& remoteName) {
    // A failure is met again at the next login.
    return LeftAside(connection, remoteName) &&
           RenameStep(connection, remoteName + kAsideSuffix, remoteName) == Step::kDone;
}
