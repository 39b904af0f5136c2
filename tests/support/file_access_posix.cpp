/*
 * Makes file permission checks apply to a thread even under root, by taking two capabilities out
 * of its effective set. RunWithoutPermissionOverride does so on a thread that ends with the body,
 * so nothing needs restoring. The scoped class changes the calling thread and must therefore be
 * destroyed on that same thread.
 */
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "tests/support/file_access.h"

namespace {

// Capabilities are per thread: clearing them here leaves the rest of the process alone.
void DropOverrideCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface fills two elements of 32 bits each; both capabilities have low
    // numbers and lie in the first.
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    data[0].effective &= ~mask;
    ::syscall(SYS_capset, &header, data);
}

}  // namespace

void RunWithoutPermissionOverride(const std::function<void()>& body) {
    // The join keeps `body` and its captures alive while the thread uses them.
    std::thread([&] {
        DropOverrideCapabilities();
        body();
    }).join();
}

ScopedNoPermissionOverride::ScopedNoPermissionOverride() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    m_effective = data[0].effective;
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    // Stays false when either call fails, and the destructor then changes nothing.
    m_dropped = ::syscall(SYS_capset, &header, data) == 0;
}

ScopedNoPermissionOverride::~ScopedNoPermissionOverride() {
    if (!m_dropped) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    data[0].effective = m_effective;  // still permitted: a thread may raise it again
    ::syscall(SYS_capset, &header, data);
}
