/*
 * Hands the upload to ReplaceWhole and reduces its outcome to two flags, both false unless it was
 * sent or met a network failure.
 */
#include "export/offers_upload.h"

#include "export/replace_whole.h"
#include "net/inet.h"

OffersUpload SendOffersFile(CNetClient& client, ExportStatus* status, const std::string& remote,
                            const std::string& path) {
    const UploadOutcome outcome = ReplaceWhole(status, client, remote, path);
    return {outcome == UploadOutcome::kSent, outcome == UploadOutcome::kNetworkFailure};
}
