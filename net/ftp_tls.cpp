// TLS on the FTP connections: the options libcurl gets, the fingerprint of the certificate the
// server presents, and the one certificate the user trusted. The checks themselves are
// OpenSSL's.
#include "net/ftp_tls.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <mutex>
#include <string>

#include "base/fingerprint.h"
#include "net/inet_internal.h"
#include "net/tls_verdict.h"
#include "platform/tls_roots.h"

namespace inet_impl {
namespace {

// OpenSSL's own choice of TLS 1.2 ciphers.
constexpr const char* kCiphers = "DEFAULT";

std::mutex g_securityMutex;
FtpSecurity g_security;
thread_local FtpCertificate t_lastCertificate;

// Where an SSL_CTX keeps its TlsCheck: each TLS connection libcurl makes gets an SSL_CTX of
// its own, set up by OnSslContext.
int ContextIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

std::string Fingerprint(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || X509_digest(certificate, EVP_sha256(), digest, &length) != 1) return {};
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        if (i) text += ':';
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0xF];
    }
    return text;
}

}  // namespace

TlsCheck::TlsCheck(const FtpSecurity& security, const std::string& urlHost)
    : m_security(security),
      m_trusted(NormalFingerprint(security.trustedFingerprint)),
      m_reached(security.requireTls && !security.plainOnly) {
    m_host = urlHost;
    if (m_host.size() >= 2 && m_host.front() == '[' && m_host.back() == ']')
        m_host = m_host.substr(1, m_host.size() - 2);
    // OpenSSL reads IPv4 and IPv6 literals as its own name checks do, on every system.
    ASN1_OCTET_STRING* address = a2i_IPADDRESS(m_host.c_str());
    m_hostIsAddress = address != nullptr;
    ASN1_OCTET_STRING_free(address);
}

bool TlsCheck::Apply(CURL* easy, bool extra) {
    if (m_security.plainOnly || (extra && !m_reached))
        return SetOpt(easy, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
    const long use = m_security.requireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY;
    // libcurl itself compares the name unless a trusted certificate may carry another one;
    // OpenSSL compares it in any case (see OnSslContext), which is where the trust applies.
    const long verifyHost = m_trusted.empty() ? 2L : 0L;
    const std::string caFile = InternetGetCaFile();
    bool ok = SetOpt(easy, CURLOPT_USE_SSL, use) &&
              SetOpt(easy, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS)) &&
              // TLS 1.2, whose sessions are agreed inside the handshake. With TLS 1.3 the
              // server sends its tickets after the handshake, on data connections too: libcurl
              // 7.88 then resumes a data connection's ticket, which vsftpd refuses (522), and
              // an upload that ends before the ticket is read is reset (426). A resumed
              // handshake costs one round trip either way.
              SetOpt(easy, CURLOPT_SSLVERSION,
                     static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                         static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2)) &&
              SetOpt(easy, CURLOPT_SSL_CIPHER_LIST, kCiphers) &&
              SetOpt(easy, CURLOPT_SSL_VERIFYPEER, 1L) &&
              SetOpt(easy, CURLOPT_SSL_VERIFYHOST, verifyHost) &&
              // Data connections resume the control connection's session: servers may demand
              // it (vsftpd does by default), and it saves a full handshake per file.
              SetOpt(easy, CURLOPT_SSL_SESSIONID_CACHE, 1L) &&
              SetOpt(easy, CURLOPT_SSL_CTX_FUNCTION, &TlsCheck::OnSslContext) &&
              SetOpt(easy, CURLOPT_SSL_CTX_DATA, this);
    if (ok && !caFile.empty())
        ok = SetOpt(easy, CURLOPT_CAINFO, caFile.c_str()) &&
             SetOpt(easy, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    else if (ok && UseSystemCertificateStore())
        ok = SetOpt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    return ok;
}

bool TlsCheck::Refuses(const std::string& verb, long reply) {
    if (reply < 300 || m_security.plainOnly) return false;
    if ((verb == "AUTH" && m_reached) || verb == "PBSZ" || verb == "PROT") {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = verb;
        return true;
    }
    return false;
}

CURLcode TlsCheck::OnSslContext(CURL*, void* sslContext, void* user) {
    auto* self = static_cast<TlsCheck*>(user);
    auto* context = static_cast<SSL_CTX*>(sslContext);
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_fingerprint.clear();
        self->m_verifyError = 0;
    }
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context);
    const int named = self->m_hostIsAddress
                          ? X509_VERIFY_PARAM_set1_ip_asc(param, self->m_host.c_str())
                          : X509_VERIFY_PARAM_set1_host(param, self->m_host.c_str(), 0);
    if (ContextIndex() < 0 || named != 1 || SSL_CTX_set_ex_data(context, ContextIndex(), self) != 1)
        return CURLE_SSL_CONNECT_ERROR;
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER,
                       [](int ok, X509_STORE_CTX* store) { return OnVerify(ok, store); });
    return CURLE_OK;
}

int TlsCheck::OnVerify(int ok, void* storeContext) {
    auto* store = static_cast<X509_STORE_CTX*>(storeContext);
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* self =
        ssl ? static_cast<TlsCheck*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ContextIndex()))
            : nullptr;
    if (!self) return 0;  // not set up by us: refuse rather than guess
    // The server's own certificate, whichever certificate of the chain is being looked at.
    const std::string fingerprint = Fingerprint(X509_STORE_CTX_get0_cert(store));
    std::lock_guard<std::mutex> lock(self->m_mutex);
    if (self->m_fingerprint.empty()) self->m_fingerprint = fingerprint;
    if (ok) return 1;
    if (!self->m_trusted.empty() && fingerprint == self->m_trusted) {
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    if (!self->m_verifyError) self->m_verifyError = X509_STORE_CTX_get_error(store);
    return 0;
}

uint32_t TlsCheck::FailureCode(CURLcode result, long authReply) {
    uint32_t code = 0;
    std::string reason;
    std::string stopped;
    std::lock_guard<std::mutex> lock(m_mutex);
    stopped.swap(m_stopped);
    if (result == CURLE_WRITE_ERROR && !stopped.empty())
        result = CURLE_USE_SSL_FAILED;  // stopped by Refuses, for the same reasons
    switch (result) {
        case CURLE_PEER_FAILED_VERIFICATION:
            // No error of the chain: libcurl's own comparison of the name failed.
            code = CertificateCode(m_verifyError);
            reason = CertificateReason(code);
            break;
        case CURLE_SSL_CACERT_BADFILE:
            code = kErrorInternetInvalidCa;
            reason = "nie można odczytać pliku zaufanych wystawców";
            break;
        case CURLE_USE_SSL_FAILED: {
            // Refused AUTH: the server does not offer TLS (any more). Refused PBSZ or PROT:
            // it offers TLS but not on the data connections.
            const bool authRefused =
                stopped.empty() ? authReply >= 300 || authReply == 0 : stopped == "AUTH";
            code = authRefused ? kErrorFtpSecureDowngrade : kErrorInternetSecurityChannelError;
            break;
        }
        default:
            if (!IsTlsChannelFailure(result)) return 0;
            code = kErrorInternetSecurityChannelError;
            break;
    }
    if (InternetIsCertificateFailure(code))
        t_lastCertificate = FtpCertificate{m_fingerprint, reason};
    else
        t_lastCertificate = FtpCertificate{};
    return code;
}

}  // namespace inet_impl

using namespace inet_impl;

void InternetSetFtpSecurity(const FtpSecurity& security) {
    std::lock_guard<std::mutex> lock(g_securityMutex);
    g_security = security;
}

FtpSecurity InternetGetFtpSecurity() {
    std::lock_guard<std::mutex> lock(g_securityMutex);
    return g_security;
}

FtpCertificate FtpLastCertificate() { return t_lastCertificate; }
