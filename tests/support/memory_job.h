// A job for the network layer's batch that sends each file from memory through the layer's
// calls, on the connection it is given, 1 KB at a time as the export feeds its files.
#pragma once

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "net/inet.h"

class MemoryJob : public FtpBatchJob {
  public:
    // `names[i]` is sent with `contents[i]`; `cancelled` is the transfers' cancel check.
    MemoryJob(std::vector<std::string> names, std::vector<std::string> contents,
              InternetCancelCheck cancelled = nullptr)
        : m_names(std::move(names)), m_contents(std::move(contents)), m_cancelled(cancelled) {}

    const std::vector<std::string>& Names() const { return m_names; }
    std::atomic<int> sent{0};  // files sent whole so far

    UploadOutcome Send(InternetHandle connection, std::size_t index,
                       TransferProgress& progress) override {
        const std::string& bytes = m_contents[index];
        progress.Set(0, bytes.size());
        InternetHandle file = FtpOpenFile(connection, m_names[index], FtpTransferType::kBinary,
                                          m_cancelled, static_cast<int64_t>(bytes.size()));
        if (!file) return Failed();
        for (std::size_t at = 0; at < bytes.size(); at += 1024) {
            const std::size_t n = std::min<std::size_t>(1024, bytes.size() - at);
            if (!InternetWriteFile(file, bytes.data() + at, n, nullptr)) {
                FtpAbandonFile(file);
                return Failed();
            }
            progress.sent = at + n;
        }
        if (!InternetCloseHandle(file)) return Failed();
        ++sent;
        return UploadOutcome::kSent;
    }

  private:
    static UploadOutcome Failed() {
        const uint32_t code = InternetLastError();
        if (code == kErrorInternetOperationCancelled) return UploadOutcome::kCancelled;
        if (code == kErrorInternetTimeout) return UploadOutcome::kTimedOut;
        return InternetIsNetworkError(code) ? UploadOutcome::kNetworkFailure
                                            : UploadOutcome::kRefused;
    }

    const std::vector<std::string> m_names;
    const std::vector<std::string> m_contents;
    const InternetCancelCheck m_cancelled;
};
