// The run's connection to the FTP server: the first login (under the server's TLS rules, with
// the user's trust in a certificate that does not verify), and the watch over a server that
// stops answering: files in a row that get no answer make the run log in anew, and a new login
// that fails gives the server up for the rest of the run.
#pragma once

#include <cstdint>
#include <functional>

#include "export/dead_server.h"
#include "net/inet.h"
#include "net/net_client.h"

struct ExportRequest;
struct ExportResult;
struct ExportSettings;
class ExportStatus;

class RunConnection {
  public:
    // `settings`, `request`, `result` and `errors` must outlive the object.
    RunConnection(const ExportSettings& settings, const ExportRequest& request,
                  ExportResult& result, uint32_t& errors)
        : m_settings(settings), m_request(request), m_result(result), m_errors(errors) {}
    ~RunConnection() { Close(); }
    RunConnection(const RunConnection&) = delete;
    RunConnection& operator=(const RunConnection&) = delete;

    // How many extra connections the first login starts logging in at once, for the photos'
    // batch: their logins then overlap the first connection's look at the server.
    void LogInAhead(int count) { m_ahead = count; }
    // What every login (the first and each new one) does before anything else.
    void AfterLogin(std::function<void(InternetHandle)> step) { m_afterLogin = std::move(step); }
    // The first login, reported to `status`. On failure the error bits and the result say why.
    // `remember`: what the login teaches of the server's TLS goes into "ovre.tls" (not for a
    // dry run, which writes nothing).
    bool Connect(ExportStatus& status, bool remember = true);
    // The logged-in FTP connection handle; null once the server was given up.
    InternetHandle Handle() const { return m_client.m_hConnect; }

    // How a file (a photo, a deletion, an offers file) ended. A new login is tried once files in
    // a row got no answer, or one waited out the time-outs.
    void NoteFile(UploadOutcome outcome);
    // A file got through: the server works.
    void GotThrough() { m_watch.GotThrough(); }
    // A new login, now: the server is given up when it fails, or when one was tried already
    // since the last file that got through.
    void TryNewLogin();
    // No answer and no new login: nothing more is tried.
    bool Gone() const { return m_gone; }
    DeadServerWatch& Watch() { return m_watch; }

    // Closes the handles (QUIT); the history is written after this.
    void Close();

  private:
    bool Login();
    // Logs in again, trying for as long as a reply may take: a server that restarts is back
    // within that. A refused user name or password is not tried again.
    bool LoginAgain();

    const ExportSettings& m_settings;
    const ExportRequest& m_request;
    ExportResult& m_result;
    uint32_t& m_errors;
    CNetClient m_client;
    std::function<void(InternetHandle)> m_afterLogin;
    DeadServerWatch m_watch;
    int m_ahead = 0;
    bool m_gone = false;
};
