// The FTP connection handle: one FtpSession, logged in by InternetConnect, which every
// transfer, deletion, rename and listing made on the handle uses. A batch makes more of them,
// one per extra connection. Only files of net/ include this header.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/ftp_session.h"
#include "net/inet_internal.h"

namespace inet_impl {

class FtpConnection final : public InternetObject {
  public:
    FtpConnection(FtpSessionSetup setup, std::shared_ptr<TlsCheck> tls, bool extra = false)
        : InternetObject(Kind::kFtpConnection),
          m_session(std::move(setup), std::move(tls), extra) {}

    FtpSession& Session() { return m_session; }

    // Another connection to the same server, as the same user and under the same TLS rules,
    // for a batch; not logged in yet.
    std::unique_ptr<FtpConnection> Sibling() const {
        return std::make_unique<FtpConnection>(m_session.Setup(), m_session.Tls(), true);
    }

  private:
    FtpSession m_session;
};

// FtpRunBatch on `login` (ftp_batch.cpp).
int RunBatch(FtpConnection& login, const std::vector<std::string>& names, int connections,
             FtpBatchJob& job, FtpBatchObserver& observer);

}  // namespace inet_impl
