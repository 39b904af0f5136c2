#include "tests/support/file_access.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace {

// Capabilities are per thread: clearing them here leaves the rest of the process alone.
void DropOverrideCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    data[0].effective &= ~mask;
    ::syscall(SYS_capset, &header, data);
}

}  // namespace

void RunWithoutPermissionOverride(const std::function<void()>& body) {
    std::thread([&] {
        DropOverrideCapabilities();
        body();
    }).join();
}
