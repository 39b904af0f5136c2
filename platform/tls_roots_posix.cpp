#include "platform/tls_roots.h"

// OpenSSL finds the system's bundle itself.
bool UseSystemCertificateStore() { return false; }
