/*
 * Holds the process-wide cancel flag and the build's connection count, its range checked at
 * compile time.
 */
#include "export/export_state.h"

std::atomic<int> CancelRequested{0};

int DefaultPhotoConnections() {
    constexpr int kBuilt = OVR_FTP_CONNECTIONS;
    static_assert(kBuilt >= 1 && kBuilt <= 16, "OVR_FTP_CONNECTIONS: 1 to 16");
    return kBuilt;
}
