// What a server's address may be: HOST, HOST:PORT or [IPv6]:PORT (the brackets alone too), a
// port from 1 to 65535. The network layer connects by this rule and the settings refuse by it,
// so that nothing is saved that no export can use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct ServerAddress {
    std::string host;   // without brackets
    uint32_t port = 0;  // 0: none given
    bool ipv6 = false;
};

// The parts of `server`; nothing when it is no address by the rule above.
std::optional<ServerAddress> ParseServerAddress(std::string_view server);
