/*
 * Carries one server's TLS record through a run. The constructor loads the record and lays over it
 * a fingerprint trusted for this run, Apply hands the resulting rules to the FTP layer, and a
 * login follows. A certificate that did not verify goes to TrustPresented, which changes the
 * record in memory and applies it again, so that a new login can follow the new rules. Remember
 * writes the record to disk, and is meant for after a good login.
 */
#include "export/server_security.h"

#include <cstdio>
#include <utility>

#include "base/fingerprint.h"
#include "net/inet.h"
#include "store/data_file.h"

// The members are built in the order the class declares them: m_trust is looked up in m_file under
// m_server, so both must stand before it.
ServerSecurity::ServerSecurity(std::string server, const std::string& trustNow)
    : m_server(std::move(server)),
      m_file(ServerTrustFile::Load(DataFilePath(kServerTrustFileName))),
      m_trust(m_file.Find(m_server)) {
    if (m_file.GetState() == ServerTrustFile::State::kDamaged)
        m_problem = "plik " + DataFilePath(kServerTrustFileName) + " jest uszkodzony (wiersz " +
                    std::to_string(m_file.DamagedLine()) + ")";
    else if (m_file.GetState() == ServerTrustFile::State::kUnreadable)
        m_problem = "nie można odczytać pliku " + DataFilePath(kServerTrustFileName);
    const std::string given = NormalFingerprint(trustNow);
    // A fingerprint equal to the remembered one is no change, so it alone causes no write later;
    // an empty one leaves the record as it was.
    if (!given.empty() && given != m_trust.fingerprint) {
        m_trust.fingerprint = given;
        m_trustChanged = true;
    }
}

FtpSecurity FtpSecurityFor(const ServerTrust& trust) {
    FtpSecurity security;
    security.plainOnly = trust.plainOnly;
    // A server once seen with TLS must offer it again, unless its record says plain only: tlsSeen
    // with plainOnly gives requireTls false.
    security.requireTls = trust.tlsSeen && !trust.plainOnly;
    security.trustedFingerprint = trust.fingerprint;
    return security;
}

void ServerSecurity::Apply() const { InternetSetFtpSecurity(FtpSecurityFor(m_trust)); }

bool ServerSecurity::IsSecurityFailure(uint32_t code) {
    return InternetIsCertificateFailure(code) || code == kErrorInternetSecurityChannelError ||
           code == kErrorFtpSecureDowngrade;
}

bool ServerSecurity::TrustPresented(const std::function<bool(const std::string&)>& trust) {
    const FtpCertificate presented = FtpLastCertificate();
    // Kept before any question is asked, so the fingerprint can still be shown when the answer is
    // no.
    m_presented = presented.fingerprint;
    m_problem = "certyfikat serwera: " + presented.reason;
    if (presented.fingerprint.empty()) return false;
    // A trusted certificate that changed is most often a yearly renewal, but may be someone
    // else's server: asked again, saying so and showing both, never taken unasked.
    const bool changed = !m_trust.fingerprint.empty();
    if (changed) m_problem = "certyfikat serwera jest inny niż ten, któremu zaufano";
    const std::string question =
        changed ? ChangedCertificateQuestion(m_server, presented.reason, m_trust.fingerprint,
                                             presented.fingerprint)
                : CertificateQuestion(m_server, presented.reason, presented.fingerprint);
    // A refusal, or no one to ask, leaves m_trust alone and m_problem filled for the report.
    if (!trust || !trust(question)) return false;
    m_trust.fingerprint = presented.fingerprint;
    m_trustChanged = true;
    m_problem.clear();
    Apply();
    return true;
}

void ServerSecurity::Remember(bool secure) {
    // A plain login teaches nothing by itself; it writes only when a certificate was newly trusted
    // in this run.
    if (!secure && !m_trustChanged) return;
    if (secure && m_trust.tlsSeen && !m_trustChanged) return;  // nothing new
    // Only ever raised here: after one secure login, a later plain one leaves tlsSeen true.
    m_trust.tlsSeen = m_trust.tlsSeen || secure;
    // A record that cannot be written is met again next time: the server is then asked about
    // or refused as now, never trusted unasked.
    if (m_file.Set(m_server, m_trust)) m_file.Save();
    m_trustChanged = false;
}

std::string ChangedCertificateQuestion(const std::string& server, const std::string& reason,
                                       const std::string& trusted, const std::string& presented) {
    return "Serwer " + server + " przedstawił INNY certyfikat niż ten, któremu zaufano.\n" +
           "Może to być odnowiony certyfikat portalu, ale też cudzy serwer.\n" +
           "Nowego certyfikatu nie można potwierdzić: " + reason +
           "\n\nOdcisk SHA-256 zaufanego certyfikatu:\n" + FingerprintLines(trusted) +
           "\n\nOdcisk SHA-256 nowego certyfikatu:\n" + FingerprintLines(presented) +
           "\n\nCzy ufać nowemu certyfikatowi przy połączeniach z tym serwerem? Odpowiedz "
           "„Tak” tylko wtedy, gdy portal potwierdził ten odcisk.";
}

std::string CertificateQuestion(const std::string& server, const std::string& reason,
                                const std::string& fingerprint) {
    return "Serwer " + server + " przedstawił certyfikat, którego nie można potwierdzić:\n" +
           reason + "\n\nOdcisk SHA-256:\n" + FingerprintLines(fingerprint) +
           "\n\nCzy ufać temu certyfikatowi przy połączeniach z tym serwerem?";
}
