// Where the certificate authorities that TLS trusts come from when no file is named: OpenSSL's
// own store on Linux (the system's bundle), the Windows certificate store on Windows (libcurl
// reads it into OpenSSL).
#pragma once

bool UseSystemCertificateStore();
