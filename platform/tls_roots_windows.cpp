#include "platform/tls_roots.h"

// libcurl was built without a bundle of its own: the roots come from the Windows store.
bool UseSystemCertificateStore() { return true; }
