#include "export/upload_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "export/export_state.h"
#include "export/export_window.h"
#include "net/inet.h"
#include "net/net_client.h"

namespace {

constexpr std::size_t kBlockSize = 1024;      // the unit of progress and cancel
constexpr std::size_t kReadSize = 64 * 1024;  // the unit of reading the local file

class LocalFile {
public:
    explicit LocalFile(const std::string& path) : m_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~LocalFile() {
        if (m_fd >= 0) close(m_fd);  // read-only: closing cannot lose data
    }
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Bytes read into `buffer`, 0 at the end, -1 on a read error.
    ssize_t Read(char* buffer, std::size_t size) {
        ssize_t n;
        do n = read(m_fd, buffer, size);
        while (n < 0 && errno == EINTR);
        return n;
    }

private:
    int m_fd;
};

// Sends the local file block by block through `buffer` (kReadSize bytes). False on a read
// error, a failed write or a cancel.
bool CopyBlocks(ExportWindow* window, LocalFile& local, char* buffer, InternetHandle remote) {
    float progress = 0;  // thousands of bytes
    for (;;) {
        ssize_t got = local.Read(buffer, kReadSize);
        if (got < 0) return false;
        if (got == 0) return true;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got); at += kBlockSize) {
            std::size_t n = std::min(kBlockSize, static_cast<std::size_t>(got) - at);
            progress = static_cast<float>(progress + n * 0.001);
            std::size_t written = 0;
            if (!InternetWriteFile(remote, buffer + at, n, &written) || written != n) return false;
            if (window) window->SetFilePos(static_cast<int>(progress));
            if (Cancelled()) return false;
        }
    }
}

}  // namespace

bool UploadFile(ExportWindow* window, CNetClient& client, const std::string& remoteName,
                const std::string& localPath, int textMode) {
    if (window) window->SetFilePos(0);
    if (!client.m_hInternet || !client.m_hConnect) return false;  // connection failed

    bool sent = false;
    bool attempted = false;  // a STOR may have gone out
    try {
        // The local file first: a missing one then costs nothing on the server.
        LocalFile local(localPath);
        if (!local.IsOpen()) return false;
        auto buffer = std::make_unique<char[]>(kReadSize);
        attempted = true;
        client.m_hRequest =
            FtpOpenFile(client.m_hConnect, remoteName,
                        textMode ? FtpTransferType::kAscii : FtpTransferType::kBinary, &Cancelled);
        if (client.m_hRequest) sent = CopyBlocks(window, local, buffer.get(), client.m_hRequest);
    } catch (...) {
        sent = false;  // an allocation failed, or the window threw
    }
    if (client.m_hRequest) {
        // Completes the transfer, or abandons it once a cancel is seen; true only when the
        // server confirmed the whole file.
        sent = InternetCloseHandle(client.m_hRequest) && sent;
        client.m_hRequest = nullptr;
    }
    if (sent && !Cancelled()) return true;
    // The remote file may exist, whole or in part: remove it. The result is ignored, since the
    // file counts as not sent either way.
    if (attempted) FtpDeleteFile(client.m_hConnect, remoteName);
    return false;
}
