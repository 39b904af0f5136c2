#include "export/replace_whole.h"

#include <cstdint>
#include <optional>

#include "export/export_state.h"
#include "export/remote_steps.h"
#include "export/send_whole.h"
#include "export/upload_file.h"
#include "platform/regular_file.h"

namespace {

class Replacement {
  public:
    Replacement(InternetHandle connection, const std::string& remote, const std::string& path,
                RenameLie onLie, TransferProgress* progress)
        : m_connection(connection),
          m_progress(progress),
          m_remote(remote),
          m_path(path),
          m_temp(remote + kPartSuffix),
          m_aside(remote + kAsideSuffix),
          m_onLie(onLie) {}

    UploadOutcome Run() {
        const std::optional<uint64_t> length = RegularFileSize(m_path);
        UploadOutcome stored = StoreTemporary();
        if (stored == UploadOutcome::kRefused && !FtpFileAccepted(m_connection)) {
            // The STOR itself was refused: the temporary name is not wanted here.
            return Direct();
        }
        if (stored != UploadOutcome::kSent) return stored;

        switch (RenameStep(m_connection, m_temp, m_remote)) {
            case Step::kDone:
                break;
            case Step::kNoAnswer:
                return NoAnswerOutcome();
            case Step::kRefused:
                if (FtpLastRefusedCommand() != "RNTO") {
                    // No renaming on this server at all.
                    DeleteQuietly(m_connection, m_temp);
                    return Direct();
                }
                if (const auto outcome = ReplaceAside()) return *outcome;
                break;
        }
        return Check(length);
    }

  private:
    // The file under its temporary name. A temporary of ours that a run cut off left there may
    // hold the name on a server that will not write over a file: it is cleared, once.
    UploadOutcome StoreTemporary() {
        const UploadOutcome stored = SendFile(m_connection, m_temp, m_path, 0, m_progress);
        if (stored != UploadOutcome::kRefused || FtpFileAccepted(m_connection)) return stored;
        if (PresenceOf(m_connection, m_temp) != Presence::kThere) return stored;
        DeleteQuietly(m_connection, m_temp);
        return SendFile(m_connection, m_temp, m_path, 0, m_progress);
    }

    // A plain upload under the real name.
    UploadOutcome Direct() {
        if (Cancelled()) return UploadOutcome::kCancelled;
        return SendWhole(m_connection, m_remote, m_path, m_progress);
    }

    // The server would not rename onto the real name, most likely because the old file is
    // there: it moves aside until the new one has the name. Nothing when the new file now has
    // its name.
    std::optional<UploadOutcome> ReplaceAside() {
        Step aside = RenameStep(m_connection, m_remote, m_aside);
        if (aside == Step::kRefused && FtpLastRefusedCommand() == "RNTO") {
            // An aside file left by a run that stopped halfway; the old file is still in place.
            DeleteQuietly(m_connection, m_aside);
            aside = RenameStep(m_connection, m_remote, m_aside);
        }
        if (aside == Step::kNoAnswer) return NoAnswerOutcome();
        if (aside == Step::kRefused) {
            // No old file to move (or it cannot move): renaming cannot put the new one in place.
            DeleteQuietly(m_connection, m_temp);
            return Direct();
        }
        switch (RenameStep(m_connection, m_temp, m_remote)) {
            case Step::kDone:
                DeleteQuietly(m_connection, m_aside);
                return std::nullopt;
            case Step::kNoAnswer: {
                const UploadOutcome lost = NoAnswerOutcome();
                // The old file goes back under its name, unless the new one is there already.
                RenameStep(m_connection, m_aside, m_remote);
                return lost;
            }
            case Step::kRefused:
                break;
        }
        const Step restored = RenameStep(m_connection, m_aside, m_remote);
        if (restored == Step::kNoAnswer) return NoAnswerOutcome();
        DeleteQuietly(m_connection, m_temp);
        return Direct();
    }

    // The rename is believed only when it happened: the temporary name is gone, and the server's
    // size of the renamed file is the local one. A server that knows no SIZE is believed.
    UploadOutcome Check(const std::optional<uint64_t>& length) {
        if (PresenceOf(m_connection, m_temp) == Presence::kThere) {
            // Answered but not done: the server's copy under the name is as it was.
            DeleteQuietly(m_connection, m_temp);
            if (m_onLie == RenameLie::kSendDirectly) return Direct();
            return UploadOutcome::kRefused;
        }
        if (!length) return UploadOutcome::kSent;
        uint64_t size = 0;
        switch (PresenceOf(m_connection, m_remote, &size)) {
            case Presence::kThere:
                return size == *length ? UploadOutcome::kSent : UploadOutcome::kRefused;
            case Presence::kGone:
                return UploadOutcome::kRefused;
            case Presence::kUnknown:
                return UploadOutcome::kSent;
        }
        return UploadOutcome::kSent;
    }

    const InternetHandle m_connection;
    TransferProgress* const m_progress;
    const std::string& m_remote;
    const std::string& m_path;
    const std::string m_temp;
    const std::string m_aside;
    const RenameLie m_onLie;
};

}  // namespace

UploadOutcome ReplaceWhole(InternetHandle connection, const std::string& remoteName,
                           const std::string& localPath, RenameLie onLie,
                           TransferProgress* progress) {
    return Replacement(connection, remoteName, localPath, onLie, progress).Run();
}
