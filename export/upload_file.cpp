#include "export/upload_file.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "export/export_state.h"
#include "export/export_window.h"
#include "net/inet.h"
#include "net/local_file.h"
#include "net/net_client.h"

namespace {

constexpr std::size_t kBlockSize = 1024;      // the unit of progress and cancel
constexpr std::size_t kReadSize = 64 * 1024;  // the unit of reading the local file

enum class CopyResult { kDone, kLocalFailure, kWriteFailed, kCancelled };

// Sends the local file block by block through `buffer` (kReadSize bytes), to its end.
CopyResult CopyBlocks(ExportWindow* window, LocalFile& local, char* buffer, InternetHandle remote) {
    float progress = 0;  // thousands of bytes
    for (;;) {
        ssize_t got = local.Read(buffer, kReadSize);
        if (got < 0) return CopyResult::kLocalFailure;
        if (got == 0) return CopyResult::kDone;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got); at += kBlockSize) {
            std::size_t n = std::min(kBlockSize, static_cast<std::size_t>(got) - at);
            progress = static_cast<float>(progress + n * 0.001);
            std::size_t written = 0;
            if (!InternetWriteFile(remote, buffer + at, n, &written) || written != n)
                return CopyResult::kWriteFailed;
            if (window) window->SetFilePos(static_cast<int>(progress));
            if (Cancelled()) return CopyResult::kCancelled;
        }
    }
}

UploadOutcome FromCode(unsigned code) {
    if (Cancelled() || code == kErrorInternetOperationCancelled) return UploadOutcome::kCancelled;
    return InternetIsNetworkError(code) ? UploadOutcome::kNetworkFailure : UploadOutcome::kRefused;
}

}  // namespace

UploadOutcome SendFile(ExportWindow* window, CNetClient& client, const std::string& remoteName,
                       const std::string& localPath, int textMode) {
    if (window) window->SetFilePos(0);
    if (!client.m_hInternet || !client.m_hConnect) return UploadOutcome::kNetworkFailure;

    UploadOutcome outcome = UploadOutcome::kSent;
    try {
        // The local file first: a missing one then costs nothing on the server.
        LocalFile local;
        if (!local.Open(localPath)) return UploadOutcome::kLocalFailure;
        auto buffer = std::make_unique<char[]>(kReadSize);
        client.m_hRequest = FtpOpenFile(
            client.m_hConnect, remoteName,
            textMode ? FtpTransferType::kAscii : FtpTransferType::kBinary, &Cancelled,
            static_cast<int64_t>(local.Size()));
        if (!client.m_hRequest) {
            outcome = FromCode(InternetLastError());
        } else {
            switch (CopyBlocks(window, local, buffer.get(), client.m_hRequest)) {
                case CopyResult::kDone: break;
                case CopyResult::kLocalFailure: outcome = UploadOutcome::kLocalFailure; break;
                case CopyResult::kWriteFailed: outcome = FromCode(InternetLastError()); break;
                case CopyResult::kCancelled: outcome = UploadOutcome::kCancelled; break;
            }
        }
    } catch (...) {
        outcome = UploadOutcome::kLocalFailure;  // an allocation failed, or the window threw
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

bool UploadFile(ExportWindow* window, CNetClient& client, const std::string& remoteName,
                const std::string& localPath, int textMode) {
    return SendFile(window, client, remoteName, localPath, textMode) == UploadOutcome::kSent;
}
