// What a failed TLS handshake means, for FTP and HTTPS alike: which of the layer's codes a
// certificate that did not verify gets, from OpenSSL's verification error, and which of
// libcurl's results are failures of the secure channel. Only files of net/ include this header.
#pragma once

#include <curl/curl.h>

#include <cstdint>

namespace inet_impl {

// 12037 for a certificate out of its dates, 12038 for one of another name (also when OpenSSL
// found no error in the chain, so that the name is what libcurl refused, and for libcurl's "not
// checked" 1), 12045 for every other reason (an unknown authority, a self-signed certificate).
uint32_t CertificateCode(long verifyError);
// The few words of Polish that say the same to the user.
const char* CertificateReason(uint32_t code);
// True for libcurl's results that say the secure channel could not be set up (12157).
bool IsTlsChannelFailure(CURLcode result);

}  // namespace inet_impl
