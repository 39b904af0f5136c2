#include "export/offers_upload.h"

#include "export/export_state.h"
#include "export/upload_file.h"
#include "net/inet.h"
#include "net/net_client.h"

namespace {

// The name an offers file is sent under until it is whole; the portal imports only the offers
// file types, so it never picks this name up.
constexpr const char* kPartSuffix = ".part";

}  // namespace

OffersUpload SendOffersFile(CNetClient& client, ExportStatus* status, const std::string& remote,
                            const std::string& path) {
    const std::string part = remote + kPartSuffix;
    UploadOutcome outcome = SendFile(status, client, part, path, 0);
    if (outcome != UploadOutcome::kSent)
        return {false, outcome == UploadOutcome::kNetworkFailure};
    if (FtpRenameFile(client.m_hConnect, part, remote)) return {true, false};
    if (InternetLastError() != kErrorInternetExtendedError) {
        // The old offers file stays; the next run sends the new one again.
        return {false, InternetIsNetworkError(InternetLastError())};
    }
    if (FtpLastRefusedCommand() == "RNTO") {
        // Some servers do not rename over an existing file.
        FtpDeleteFile(client.m_hConnect, remote);
        if (FtpRenameFile(client.m_hConnect, part, remote)) return {true, false};
    }
    FtpDeleteFile(client.m_hConnect, part);
    const bool sent =
        !Cancelled() && SendFile(status, client, remote, path, 0) == UploadOutcome::kSent;
    return {sent, false};
}
