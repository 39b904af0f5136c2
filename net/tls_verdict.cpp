/*
 * Translates OpenSSL and libcurl results into the layer's terms. CertificateCode turns a
 * verification error into one of three codes, CertificateReason turns such a code into text for
 * the user, and IsTlsChannelFailure separately sorts libcurl results. All three are plain mappings
 * without state.
 */
#include "net/tls_verdict.h"

#include <openssl/x509_vfy.h>

#include "net/inet.h"

namespace inet_impl {

uint32_t CertificateCode(long verifyError) {
    switch (verifyError) {
        case X509_V_ERR_CERT_NOT_YET_VALID:
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
        case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
            return kErrorInternetSecCertDateInvalid;
        case X509_V_OK:
        case X509_V_ERR_UNSPECIFIED:  // libcurl's "not checked": the chain passed
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return kErrorInternetSecCertCnInvalid;
        // A self-signed certificate, for example X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, lands
        // here, as does any error not listed above.
        default:
            return kErrorInternetInvalidCa;
    }
}

const char* CertificateReason(uint32_t code) {
    switch (code) {
        case kErrorInternetSecCertDateInvalid:
            return "certyfikat wygasł lub jeszcze nie obowiązuje";
        case kErrorInternetSecCertCnInvalid:
            return "certyfikat wystawiono dla innej nazwy serwera";
        // Also the answer for a code that CertificateCode never returns, so the result is never
        // null.
        default:
            return "wystawca nieznany lub certyfikat podpisany samodzielnie";
    }
}

bool IsTlsChannelFailure(CURLcode result) {
    switch (result) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return true;
        // CURLE_PEER_FAILED_VERIFICATION is not in the list, so a certificate that libcurl refused
        // gives false here.
        default:
            return false;
    }
}

}  // namespace inet_impl
