#include "export/upload_file.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "export/export_state.h"
#include "export/export_status.h"
#include "net/inet.h"
#include "net/local_file.h"
#include "net/net_client.h"

namespace {

constexpr std::size_t kBlockSize = 1024;      // the unit of progress and cancel
constexpr std::size_t kReadSize = 64 * 1024;  // the unit of reading the local file

enum class CopyResult { kDone, kLocalFailure, kWriteFailed, kCancelled };

// Sends the local file block by block through `buffer` (kReadSize bytes), to its end.
CopyResult CopyBlocks(ExportStatus* status, LocalFile& local, char* buffer, InternetHandle remote) {
    uint64_t sent = 0;
    for (;;) {
        ssize_t got = local.Read(buffer, kReadSize);
        if (got < 0) return CopyResult::kLocalFailure;
        if (got == 0) return CopyResult::kDone;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got); at += kBlockSize) {
            std::size_t n = std::min(kBlockSize, static_cast<std::size_t>(got) - at);
            std::size_t written = 0;
            if (!InternetWriteFile(remote, buffer + at, n, &written) || written != n)
                return CopyResult::kWriteFailed;
            sent += n;
            if (status) status->BytesInFlight(sent, local.Size());
            if (Cancelled()) return CopyResult::kCancelled;
        }
    }
}

UploadOutcome FromCode(unsigned code) {
    if (Cancelled() || code == kErrorInternetOperationCancelled) return UploadOutcome::kCancelled;
    return InternetIsNetworkError(code) ? UploadOutcome::kNetworkFailure : UploadOutcome::kRefused;
}

}  // namespace

UploadOutcome SendFile(ExportStatus* status, CNetClient& client, const std::string& remoteName,
                       const std::string& localPath, int textMode) {
    // The local file first: a missing one then costs nothing on the server.
    LocalFile local;
    const bool opened = local.Open(localPath);
    if (status) status->BytesInFlight(0, local.Size());
    if (!client.m_hInternet || !client.m_hConnect) return UploadOutcome::kNetworkFailure;
    if (!opened) return UploadOutcome::kLocalFailure;

    UploadOutcome outcome = UploadOutcome::kSent;
    try {
        auto buffer = std::make_unique<char[]>(kReadSize);
        client.m_hRequest =
            FtpOpenFile(client.m_hConnect, remoteName,
                        textMode ? FtpTransferType::kAscii : FtpTransferType::kBinary, &Cancelled,
                        static_cast<int64_t>(local.Size()));
        if (!client.m_hRequest) {
            outcome = FromCode(InternetLastError());
        } else {
            switch (CopyBlocks(status, local, buffer.get(), client.m_hRequest)) {
                case CopyResult::kDone:
                    break;
                case CopyResult::kLocalFailure:
                    outcome = UploadOutcome::kLocalFailure;
                    break;
                case CopyResult::kWriteFailed:
                    outcome = FromCode(InternetLastError());
                    break;
                case CopyResult::kCancelled:
                    outcome = UploadOutcome::kCancelled;
                    break;
            }
        }
    } catch (...) {
        outcome = UploadOutcome::kLocalFailure;  // an allocation failed, or the status threw
    }
    if (client.m_hRequest) {
        if (outcome == UploadOutcome::kSent) {
            // Completes the transfer; true only when the server confirmed the whole file.
            if (!InternetCloseHandle(client.m_hRequest)) outcome = FromCode(InternetLastError());
        } else {
            // Cut off: the server must not take what arrived for a whole file.
            FtpAbandonFile(client.m_hRequest);
        }
        client.m_hRequest = nullptr;
    }
    if (outcome == UploadOutcome::kSent && Cancelled()) outcome = UploadOutcome::kCancelled;
    // A failed deletion is left for the next run, which sends the file again.
    if (LeftPartialFile(outcome, FtpFileAccepted(client.m_hConnect)))
        FtpDeleteFile(client.m_hConnect, remoteName);
    return outcome;
}

bool UploadFile(ExportStatus* status, CNetClient& client, const std::string& remoteName,
                const std::string& localPath, int textMode) {
    return SendFile(status, client, remoteName, localPath, textMode) == UploadOutcome::kSent;
}
