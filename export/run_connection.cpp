/*
 * Logs the run in and replaces that login when the server stops answering. Connect applies the TLS
 * rules, logs in, retries network errors and may ask for trust in a certificate; it then runs the
 * after-login step or turns the last error into error bits and facts. During the run NoteFile
 * passes outcomes to the watch, which can call for TryNewLogin: this drops the old handles and
 * either logs in again or sets m_gone. Both paths go through Login and decide by the error it
 * leaves in m_client.m_lastError.
 */
#include "export/run_connection.h"

#include <chrono>
#include <string>
#include <thread>

#include "export/export_request.h"
#include "export/export_result.h"
#include "export/export_state.h"
#include "export/export_status.h"
#include "export/server_security.h"

namespace {

constexpr const char* kAgent = "Mozilla/4.0 (compatible; )";

// Only the server's own answers to the login get a bit of their own; a time-out, an unknown name
// or a dropped connection all end as ErrConnect.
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

// What a failed login says of the server, for the admin who must fix it.
std::string ConnectionFact(const std::string& server, uint32_t code) {
    switch (code) {
        case kErrorInternetNameNotResolved:
            return "nie znaleziono serwera " + server +
                   ": nie ma takiej nazwy albo komputer nie ma połączenia z siecią";
        case kErrorInternetCannotConnect:
            return "serwer " + server +
                   " odmówił połączenia (albo nie ma do niego drogi w sieci): sprawdź adres "
                   "i port";
        case kErrorInternetTimeout:
            return "serwer " + server + " nie odpowiedział w wyznaczonym czasie";
        case kErrorInternetIncorrectUserName:
            return "serwer " + server +
                   " odrzucił nazwę użytkownika: popraw ją w Opcjach programu albo poleceniem "
                   "ovr-eksport --configure";
        case kErrorInternetIncorrectPassword:
            return "serwer " + server +
                   " odrzucił hasło: popraw je w Opcjach programu albo poleceniem ovr-eksport "
                   "--configure";
        case kErrorInternetExtendedError:
            return "serwer " + server + " odmówił logowania (" + FtpLastReplyText() + ")";
        case kErrorInternetInvalidUrl:
            return "„" + server + "” nie jest adresem serwera";
        default:
            return "połączenie z serwerem " + server + " zostało zerwane";
    }
}

// The fallback wording, used only when ServerSecurity has no text of its own.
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
    // Set before the first login, so that a cancel can already end that one; it then fails with
    // kErrorInternetOperationCancelled, which is not reported as a connection problem.
    InternetSetCancelCheck(&Cancelled);
    ServerSecurity security(m_settings.server, m_request.trustedFingerprint);
    // Must come before Login, whose connection is made under these rules.
    security.Apply();
    bool connected = Login();
    // No server to be had (a network not up yet at start-up): tried again later, a few times.
    for (int retry = 0; !connected && retry < m_request.connectRetries &&
                        InternetIsNetworkError(m_client.m_lastError) && !Cancelled();
         ++retry) {
        status.ConnectFailed();
        status.ConnectRetry(m_request.retryDelaySeconds);
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::seconds(m_request.retryDelaySeconds);
        // The delay passes in slices of 100 ms, so a cancel is noticed within about a tenth of a
        // second. With connectRetries at 3, a server that stays away costs four logins and three
        // delays.
        while (!Cancelled() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // No login follows the cancel, so m_lastError still holds the network error of the last
        // attempt, and that is what gets reported below.
        if (Cancelled()) break;
        status.Connecting();
        connected = Login();
    }
    // A certificate that does not verify may be trusted by the user, once, and tried again.
    if (!connected && InternetIsCertificateFailure(m_client.m_lastError) && !Cancelled() &&
        security.TrustPresented(m_request.trustCertificate))
        connected = Login();
    if (connected) {
        if (remember) security.Remember(FtpConnectionSecure(m_client.m_hConnect));
        // Only once a login has gone through: a wrong password is tried once, not once a
        // connection.
        if (m_ahead > 0) FtpLogInAhead(m_client.m_hConnect, m_ahead);
        if (m_afterLogin) m_afterLogin(m_client.m_hConnect);
        return m_result.connected = true;
    }
    const uint32_t code = m_client.m_lastError;
    const std::string server = m_settings.server;
    // Tested first, so a security failure sets ErrInsecure alone and never reaches
    // ConnectErrorBit, which would call it ErrConnect.
    if (ServerSecurity::IsSecurityFailure(code)) {
        m_errors |= ErrInsecure;
        m_result.securityProblem =
            security.Problem().empty() ? SecurityProblem(code) : security.Problem();
        m_result.presentedFingerprint = security.PresentedFingerprint();
        std::string fact =
            "bezpieczne połączenie z serwerem " + server + ": " + m_result.securityProblem;
        if (!m_result.presentedFingerprint.empty())
            fact += " (odcisk SHA-256 certyfikatu: " + m_result.presentedFingerprint + ")";
        m_result.facts.push_back(fact);
    } else if (code != kErrorInternetOperationCancelled) {
        // A cancel during the login is no connection problem.
        m_errors |= ConnectErrorBit(code);
        m_result.facts.push_back(ConnectionFact(server, code));
    }
    status.ConnectFailed();
    return false;
}

void RunConnection::NoteFile(UploadOutcome outcome) {
    if (m_watch.Note(outcome)) TryNewLogin();
}

void RunConnection::TryNewLogin() {
    Close();
    // The order matters: TakeNewLogin is asked first, and when it says no, no login is tried. The
    // after-login step runs again because the new connection knows nothing of what was set up on
    // the old one; the logins ahead are not repeated.
    if (m_watch.TakeNewLogin() && LoginAgain()) {
        if (m_afterLogin) m_afterLogin(m_client.m_hConnect);
        return;
    }
    m_gone = true;
}

bool RunConnection::LoginAgain() {
    using Clock = std::chrono::steady_clock;
    // The deadline is tested only after a failed login, so at least one is tried unless the run is
    // cancelled, and one begun just before the end may run past it. With a limit of 30 seconds and
    // a server that refuses at once, that makes about 30 attempts, a second apart.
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

// Closes from the request up to the session, each handle before the one it was opened from.
// Nulling them makes a second call harmless, as when the destructor follows TryNewLogin.
void RunConnection::Close() {
    for (InternetHandle* handle :
         {&m_client.m_hRequest, &m_client.m_hConnect, &m_client.m_hInternet}) {
        if (*handle) {
            InternetCloseHandle(*handle);
            *handle = nullptr;
        }
    }
}
