#include "export/replace_whole.h"

#include <sys/stat.h>

#include <cstdint>
#include <optional>

#include "export/export_state.h"
#include "export/upload_file.h"
#include "net/inet.h"

namespace {

enum class Step { kDone, kRefused, kNoAnswer };

Step StepOf(bool ok) {
    if (ok) return Step::kDone;
    return InternetLastError() == kErrorInternetExtendedError ? Step::kRefused : Step::kNoAnswer;
}

class Replacement {
  public:
    Replacement(InternetHandle connection, const std::string& remote, const std::string& path,
                TransferProgress* progress)
        : m_connection(connection),
          m_progress(progress),
          m_remote(remote),
          m_path(path),
          m_temp(remote + kPartSuffix),
          m_aside(remote + kAsideSuffix) {}

    UploadOutcome Run() {
        struct stat st;
        const bool known = ::stat(m_path.c_str(), &st) == 0;
        const UploadOutcome stored = SendFile(m_connection, m_temp, m_path, 0, m_progress);
        if (stored == UploadOutcome::kRefused && !FtpFileAccepted(m_connection)) {
            // The STOR itself was refused: the temporary name is not wanted here.
            return Direct();
        }
        if (stored != UploadOutcome::kSent) return stored;

        switch (Rename(m_temp, m_remote)) {
            case Step::kDone:
                break;
            case Step::kNoAnswer:
                return UploadOutcome::kNetworkFailure;
            case Step::kRefused:
                if (FtpLastRefusedCommand() != "RNTO") {
                    // No renaming on this server at all.
                    Delete(m_temp);
                    return Direct();
                }
                if (const auto outcome = ReplaceAside()) return *outcome;
                break;
        }
        return known ? Check(static_cast<uint64_t>(st.st_size)) : UploadOutcome::kSent;
    }

  private:
    Step Rename(const std::string& from, const std::string& to) {
        return StepOf(FtpRenameFile(m_connection, from, to));
    }
    void Delete(const std::string& name) { FtpDeleteFile(m_connection, name); }

    // A plain upload under the real name.
    UploadOutcome Direct() {
        if (Cancelled()) return UploadOutcome::kCancelled;
        return SendFile(m_connection, m_remote, m_path, 0, m_progress);
    }

    // The server would not rename onto the real name, most likely because the old file is
    // there: it moves aside until the new one has the name. Nothing when the new file now has
    // its name.
    std::optional<UploadOutcome> ReplaceAside() {
        Step aside = Rename(m_remote, m_aside);
        if (aside == Step::kRefused && FtpLastRefusedCommand() == "RNTO") {
            // An aside file left by a run that stopped halfway; the old file is still in place.
            Delete(m_aside);
            aside = Rename(m_remote, m_aside);
        }
        if (aside == Step::kNoAnswer) return UploadOutcome::kNetworkFailure;
        if (aside == Step::kRefused) {
            // No old file to move (or it cannot move): renaming cannot put the new one in place.
            Delete(m_temp);
            return Direct();
        }
        switch (Rename(m_temp, m_remote)) {
            case Step::kDone:
                Delete(m_aside);  // a failure leaves a harmless copy under the aside name
                return std::nullopt;
            case Step::kNoAnswer:
                // The old file goes back under its name, unless the new one is there already.
                Rename(m_aside, m_remote);
                return UploadOutcome::kNetworkFailure;
            case Step::kRefused:
                break;
        }
        const Step restored = Rename(m_aside, m_remote);
        if (restored == Step::kNoAnswer) return UploadOutcome::kNetworkFailure;
        Delete(m_temp);
        return Direct();
    }

    // The server's size of the renamed file. A server that does not know SIZE, or does not
    // answer it, is believed; one that has no such file (550) is not.
    UploadOutcome Check(uint64_t length) {
        uint64_t size = 0;
        if (FtpGetFileSize(m_connection, m_remote, &size)) {
            if (size == length) return UploadOutcome::kSent;
        } else if (InternetLastError() != kErrorInternetExtendedError ||
                   FtpLastReplyCode() != 550) {
            return UploadOutcome::kSent;
        }
        // Not what was sent: the rename was answered but not done, most likely.
        Delete(m_temp);
        return UploadOutcome::kRefused;
    }

    const InternetHandle m_connection;
    TransferProgress* const m_progress;
    const std::string& m_remote;
    const std::string& m_path;
    const std::string m_temp;
    const std::string m_aside;
};

}  // namespace

UploadOutcome ReplaceWhole(InternetHandle connection, const std::string& remoteName,
                           const std::string& localPath, TransferProgress* progress) {
    return Replacement(connection, remoteName, localPath, progress).Run();
}
