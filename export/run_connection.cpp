#include "export/run_connection.h"

#include <chrono>
#include <thread>

#include "export/export_request.h"
#include "export/export_result.h"
#include "export/export_state.h"
#include "export/export_status.h"
#include "export/server_security.h"

namespace {

constexpr const char* kAgent = "Mozilla/4.0 (compatible; )";

uint32_t ConnectErrorBit(uint32_t code) {
    switch (code) {
        case kErrorInternetExtendedError:
            return ErrLogin;
        case kErrorInternetIncorrectUserName:
            return ErrBadUser;
        case kErrorInternetIncorrectPassword:
            return ErrBadPassword;
        default:
            return ErrConnect;
    }
}

std::string SecurityProblem(uint32_t code) {
    if (code == kErrorFtpSecureDowngrade)
        return "serwer, z którym łączono się już bezpiecznie, nie oferuje teraz TLS";
    return "nie udało się nawiązać szyfrowanego połączenia";
}

}  // namespace

bool RunConnection::Login() {
    return m_client.Connect(m_settings.server, 0, m_settings.login, m_settings.password,
                            kInternetServiceFtp, kAgent);
}

bool RunConnection::Connect(ExportStatus& status, bool remember) {
    status.Connecting();
    InternetSetCancelCheck(&Cancelled);
    ServerSecurity security(m_settings.server, m_request.trustedFingerprint);
    security.Apply();
    bool connected = Login();
    // A certificate that does not verify may be trusted by the user, once, and tried again.
    if (!connected && InternetIsCertificateFailure(m_client.m_lastError) && !Cancelled() &&
        security.TrustPresented(m_request.trustCertificate))
        connected = Login();
    if (connected) {
        if (remember) security.Remember(FtpConnectionSecure(m_client.m_hConnect));
        if (m_afterLogin) m_afterLogin(m_client.m_hConnect);
        return m_result.connected = true;
    }
    const uint32_t code = m_client.m_lastError;
    if (ServerSecurity::IsSecurityFailure(code)) {
        m_errors |= ErrInsecure;
        m_result.securityProblem =
            security.Problem().empty() ? SecurityProblem(code) : security.Problem();
        m_result.presentedFingerprint = security.PresentedFingerprint();
    } else if (code != kErrorInternetOperationCancelled) {
        // A cancel during the login is no connection problem.
        m_errors |= ConnectErrorBit(code);
    }
    status.ConnectFailed();
    return false;
}

void RunConnection::NoteFile(UploadOutcome outcome) {
    if (m_watch.Note(outcome)) TryNewLogin();
}

void RunConnection::TryNewLogin() {
    Close();
    if (m_watch.TakeNewLogin() && LoginAgain()) {
        if (m_afterLogin) m_afterLogin(m_client.m_hConnect);
        return;
    }
    m_gone = true;
}

bool RunConnection::LoginAgain() {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::seconds(InternetGetTimeouts().responseSeconds);
    for (;;) {
        if (Cancelled()) return false;
        if (Login()) return true;
        const uint32_t code = m_client.m_lastError;
        // A refused user name or password is not tried again, nor a server that let the time
        // run out (it accepted the connection and never greeted: frozen, not restarting).
        if (code == kErrorInternetOperationCancelled || code == kErrorInternetIncorrectUserName ||
            code == kErrorInternetIncorrectPassword || code == kErrorInternetTimeout)
            return false;
        for (int i = 0; i < 10 && !Cancelled() && Clock::now() < end; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (Clock::now() >= end) return false;
    }
}

void RunConnection::Close() {
    for (InternetHandle* handle :
         {&m_client.m_hRequest, &m_client.m_hConnect, &m_client.m_hInternet}) {
        if (*handle) {
            InternetCloseHandle(*handle);
            *handle = nullptr;
        }
    }
}
