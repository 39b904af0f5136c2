#include "export/upload_file.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "export/export_state.h"
#include "export/local_file.h"
#include "export/status_texts.h"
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

// Why this thread's last upload failed (LastUploadFailure).
thread_local std::string t_failure;

// The reason for `outcome`, read at once: a later command (the deletion of a partial file)
// would replace the server's last reply.
std::string FailureReason(UploadOutcome outcome) {
    switch (outcome) {
        case UploadOutcome::kRefused: {
            const std::string reply = FtpLastReplyText();
            return reply.empty() ? "serwer odmówił przyjęcia pliku" : "odpowiedź serwera: " + reply;
        }
        case UploadOutcome::kTimedOut:
            return status_text::NoAnswerWithin(InternetGetTimeouts().responseSeconds);
        case UploadOutcome::kNetworkFailure:
            return "połączenie z serwerem zostało zerwane";
        case UploadOutcome::kLocalFailure:
            return "nie udało się odczytać pliku na tym komputerze (albo zmienił się w trakcie)";
        case UploadOutcome::kSent:
        case UploadOutcome::kCancelled:
            break;
    }
    return {};
}

UploadOutcome FromCode(uint32_t code) {
    if (Cancelled() || code == kErrorInternetOperationCancelled) return UploadOutcome::kCancelled;
    if (code == kErrorInternetTimeout) return UploadOutcome::kTimedOut;
    return InternetIsNetworkError(code) ? UploadOutcome::kNetworkFailure : UploadOutcome::kRefused;
}

// The outcome of a failed call, with its reason noted.
UploadOutcome Failed(uint32_t code) {
    const UploadOutcome outcome = FromCode(code);
    t_failure = FailureReason(outcome);
    return outcome;
}

UploadOutcome Noted(UploadOutcome outcome) {
    t_failure = FailureReason(outcome);
    return outcome;
}

}  // namespace

UploadOutcome SendFile(InternetHandle connection, const std::string& remoteName,
                       const std::string& localPath, int textMode, TransferProgress* progress) {
    // The local file first: a missing one then costs nothing on the server.
    LocalFile local;
    const bool opened = local.Open(localPath);
    if (progress) progress->Set(0, local.Size());
    t_failure.clear();
    if (!connection) return Noted(UploadOutcome::kNetworkFailure);
    if (!opened) return Noted(UploadOutcome::kLocalFailure);

    UploadOutcome outcome = UploadOutcome::kSent;
    InternetHandle remote = nullptr;
    try {
        auto buffer = std::make_unique<char[]>(kReadSize);
        remote = FtpOpenFile(connection, remoteName,
                             textMode ? FtpTransferType::kAscii : FtpTransferType::kBinary,
                             &Cancelled, static_cast<int64_t>(local.Size()));
        if (!remote) {
            outcome = Failed(InternetLastError());
        } else {
            switch (CopyBlocks(progress, local, buffer.get(), remote)) {
                case CopyResult::kDone:
                    break;
                case CopyResult::kLocalFailure:
                    outcome = Noted(UploadOutcome::kLocalFailure);
                    break;
                case CopyResult::kWriteFailed:
                    outcome = Failed(InternetLastError());
                    break;
                case CopyResult::kCancelled:
                    outcome = UploadOutcome::kCancelled;
                    break;
            }
        }
    } catch (...) {
        outcome = Noted(UploadOutcome::kLocalFailure);  // an allocation failed
    }
    if (remote) {
        if (outcome == UploadOutcome::kSent) {
            // Completes the transfer; true only when the server confirmed the whole file.
            if (!InternetCloseHandle(remote)) outcome = Failed(InternetLastError());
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

std::string LastUploadFailure() { return t_failure; }

bool UploadFile(CNetClient& client, const std::string& remoteName, const std::string& localPath,
                int textMode, TransferProgress* progress) {
    client.m_hRequest = nullptr;
    if (!client.m_hInternet) return false;
    return SendFile(client.m_hConnect, remoteName, localPath, textMode, progress) ==
           UploadOutcome::kSent;
}
