// The FTP connection handle: one FtpSession, logged in by InternetConnect, which every
// transfer, deletion, rename and listing made on the handle uses. A batch makes more of them,
// one per extra connection. Only files of net/ include this header.
#pragma once

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

    // Waits for the extra connections still logging in or closing (ftp_batch.cpp).
    ~FtpConnection() override;

    // Another connection to the same server, as the same user and under the same TLS rules,
    // for a batch; not logged in yet. Its libcurl handles are made here, on the caller's thread,
    // so that a Halt from any thread finds them while another thread logs it in.
    std::unique_ptr<FtpConnection> Sibling() const {
        auto sibling = std::make_unique<FtpConnection>(m_session.Setup(), m_session.Tls(), true);
        sibling->Session().Ready();  // a failure shows again at its login
        return sibling;
    }

    // An extra connection whose login started ahead of the batch that takes it: `login` tells
    // how it went, once it has.
    struct Spare {
        std::unique_ptr<FtpConnection> connection;
        std::future<bool> login;  // declared last: destroyed first, so it waits for the login
    };
    // Starts logging in `count` extra connections, each on a thread of its own.
    void LogInSpares(int count);
    // The next spare, if any is left; the caller waits on its login before using it.
    bool TakeSpare(Spare* spare);
    // An extra connection's thread that is closing it (QUIT): joined with this handle, so that
    // what the caller does next on this one does not wait for the other's goodbye.
    void KeepClosing(std::thread thread);

  private:
    FtpSession m_session;
    std::mutex m_mutex;  // guards the two lists below; the batch's threads add to them
    std::vector<Spare> m_spares;
    std::vector<std::thread> m_closing;
};

// FtpRunBatch on `login` (ftp_batch.cpp).
int RunBatch(FtpConnection& login, const std::vector<std::string>& names, int connections,
             FtpBatchJob& job, FtpBatchObserver& observer);

}  // namespace inet_impl
