#include "export/upload_file.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "export/export_state.h"
#include "export/local_file.h"
#include "net/inet.h"
#include "net/net_client.h"

namespace {

constexpr std::size_t kBlockSize = 1024;      // the unit of progress and cancel
constexpr std::size_t kReadSize = 64 * 1024;  // the unit of reading the local file

enum class CopyResult { kDone, kLocalFailure, kWriteFailed, kCancelled };

// Sends the local file block by block through `buffer` (kReadSize bytes), to its end.
CopyResult CopyBlocks(TransferProgress* progress, LocalFile& local, char* buffer,
                      InternetHandle remote) {
    uint64_t sent = 0;
    for (;;) {
        const int64_t got = local.Read(buffer, kReadSize);
        if (got < 0) return CopyResult::kLocalFailure;
        if (got == 0) return CopyResult::kDone;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got); at += kBlockSize) {
            const std::size_t n = std::min(kBlockSize, static_cast<std::size_t>(got) - at);
            std::size_t written = 0;
            if (!InternetWriteFile(remote, buffer + at, n, &written) || written != n)
                return CopyResult::kWriteFailed;
            sent += n;
            if (progress) progress->sent.store(sent, std::memory_order_relaxed);
            if (Cancelled()) return CopyResult::kCancelled;
        }
    }
}

UploadOutcome FromCode(uint32_t code) {
    if (Cancelled() || code == kErrorInternetOperationCancelled) return UploadOutcome::kCancelled;
    if (code == kErrorInternetTimeout) return UploadOutcome::kTimedOut;
    return InternetIsNetworkError(code) ? UploadOutcome::kNetworkFailure : UploadOutcome::kRefused;
}

}  // namespace

UploadOutcome SendFile(InternetHandle connection, const std::string& remoteName,
                       const std::string& localPath, int textMode, TransferProgress* progress) {
    // The local file first: a missing one then costs nothing on the server.
    LocalFile local;
    const bool opened = local.Open(localPath);
    if (progress) progress->Set(0, local.Size());
    if (!connection) return UploadOutcome::kNetworkFailure;
    if (!opened) return UploadOutcome::kLocalFailure;

    UploadOutcome outcome = UploadOutcome::kSent;
    InternetHandle remote = nullptr;
    try {
        auto buffer = std::make_unique<char[]>(kReadSize);
        remote = FtpOpenFile(connection, remoteName,
                             textMode ? FtpTransferType::kAscii : FtpTransferType::kBinary,
                             &Cancelled, static_cast<int64_t>(local.Size()));
        if (!remote) {
            outcome = FromCode(InternetLastError());
        } else {
            switch (CopyBlocks(progress, local, buffer.get(), remote)) {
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
        outcome = UploadOutcome::kLocalFailure;  // an allocation failed
    }
    if (remote) {
        if (outcome == UploadOutcome::kSent) {
            // Completes the transfer; true only when the server confirmed the whole file.
            if (!InternetCloseHandle(remote)) outcome = FromCode(InternetLastError());
        } else {
            // Cut off: the server must not take what arrived for a whole file.
            FtpAbandonFile(remote);
        }
    }
    if (outcome == UploadOutcome::kSent && Cancelled()) outcome = UploadOutcome::kCancelled;
    // A failed deletion is left for the next run, which sends the file again.
    if (LeftPartialFile(outcome, FtpFileAccepted(connection)))
        FtpDeleteFile(connection, remoteName);
    return outcome;
}

bool UploadFile(CNetClient& client, const std::string& remoteName, const std::string& localPath,
                int textMode, TransferProgress* progress) {
    client.m_hRequest = nullptr;
    if (!client.m_hInternet) return false;
    return SendFile(client.m_hConnect, remoteName, localPath, textMode, progress) ==
           UploadOutcome::kSent;
}
