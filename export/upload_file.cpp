#include "export/upload_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "export/export_state.h"
#include "export/export_status.h"
#include "net/inet.h"
#include "net/net_client.h"

namespace {

constexpr std::size_t kBlockSize = 1024;      // the unit of progress and cancel
constexpr std::size_t kReadSize = 64 * 1024;  // the unit of reading the local file

class LocalFile {
public:
    // O_NONBLOCK: a FIFO put in a photo's place must not hold the run in open(); only a regular
    // file is read (the flag changes nothing for one).
    explicit LocalFile(const std::string& path)
        : m_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        struct stat st;
        if (m_fd >= 0 && fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode)) {
            m_size = static_cast<uint64_t>(st.st_size);
        } else if (m_fd >= 0) {
            close(m_fd);  // read-only, nothing read: nothing to lose
            m_fd = -1;
        }
    }
    ~LocalFile() {
        if (m_fd >= 0) close(m_fd);  // read-only: closing cannot lose data
    }
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // The size when the file was opened.
    uint64_t Size() const { return m_size; }
    // Bytes read into `buffer`, 0 at the end, -1 on a read error.
    ssize_t Read(char* buffer, std::size_t size) {
        ssize_t n;
        do n = read(m_fd, buffer, size);
        while (n < 0 && errno == EINTR);
        return n;
    }

private:
    int m_fd;
    uint64_t m_size = 0;
};

enum class CopyResult { kDone, kLocalFailure, kWriteFailed, kCancelled };

// Sends the local file block by block through `buffer` (kReadSize bytes). The file must give
// exactly the bytes it held when opened: one that shrinks or grows meanwhile is being rewritten.
CopyResult CopyBlocks(ExportStatus* status, LocalFile& local, char* buffer, InternetHandle remote) {
    uint64_t total = 0;
    uint64_t sent = 0;
    for (;;) {
        ssize_t got = local.Read(buffer, kReadSize);
        if (got < 0) return CopyResult::kLocalFailure;
        if (got == 0) return total == local.Size() ? CopyResult::kDone : CopyResult::kLocalFailure;
        total += static_cast<uint64_t>(got);
        if (total > local.Size()) return CopyResult::kLocalFailure;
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
    LocalFile local(localPath);
    if (status) status->BytesInFlight(0, local.Size());
    if (!client.m_hInternet || !client.m_hConnect) return UploadOutcome::kNetworkFailure;
    if (!local.IsOpen()) return UploadOutcome::kLocalFailure;

    UploadOutcome outcome = UploadOutcome::kSent;
    try {
        auto buffer = std::make_unique<char[]>(kReadSize);
        client.m_hRequest =
            FtpOpenFile(client.m_hConnect, remoteName,
                        textMode ? FtpTransferType::kAscii : FtpTransferType::kBinary, &Cancelled);
        if (!client.m_hRequest) {
            outcome = FromCode(InternetLastError());
        } else {
            switch (CopyBlocks(status, local, buffer.get(), client.m_hRequest)) {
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
    if (outcome == UploadOutcome::kSent) return outcome;
    // Only a file the server took from us may be partial: a refused or unanswered STOR left
    // the server's earlier copy as it was, and that copy is worth more than nothing.
    if (FtpFileAccepted(client.m_hConnect)) FtpDeleteFile(client.m_hConnect, remoteName);
    return outcome;
}

bool UploadFile(ExportStatus* status, CNetClient& client, const std::string& remoteName,
                const std::string& localPath, int textMode) {
    return SendFile(status, client, remoteName, localPath, textMode) == UploadOutcome::kSent;
}
