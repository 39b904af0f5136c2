/*
 * Turns the plain true or false of the FTP calls into outcomes by reading the error the last call
 * left, so a failure must be classified before another call on the thread replaces that error.
 */
#include "export/remote_steps.h"

Step StepOf(bool ok) {
    if (ok) return Step::kDone;
    return InternetLastError() == kErrorInternetExtendedError ? Step::kRefused : Step::kNoAnswer;
}

UploadOutcome NoAnswerOutcome() {
    return InternetLastError() == kErrorInternetTimeout ? UploadOutcome::kTimedOut
                                                        : UploadOutcome::kNetworkFailure;
}

Step RenameStep(InternetHandle connection, const std::string& from, const std::string& to) {
    return StepOf(FtpRenameFile(connection, from, to));
}

void DeleteQuietly(InternetHandle connection, const std::string& name) {
    FtpDeleteFile(connection, name);  // a failure leaves a harmless file of ours
}

Presence PresenceOf(InternetHandle connection, const std::string& name, uint64_t* size) {
    uint64_t got = 0;
    if (FtpGetFileSize(connection, name, &got)) {
        if (size) *size = got;
        return Presence::kThere;
    }
    // Both tests are needed: a 500 from a server without SIZE, or a time-out, gives kUnknown.
    if (InternetLastError() == kErrorInternetExtendedError && FtpLastReplyCode() == 550)
        return Presence::kGone;
    return Presence::kUnknown;
}
