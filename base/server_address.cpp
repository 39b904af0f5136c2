/*
 * Splits a server text by its brackets and its count of colons, then checks the port and the
 * host's characters before anything is returned. One colon separates a port, while several without
 * brackets can only belong to an IPv6 address. The port stays 0 when none is given, since a
 * written 0 is refused.
 */
#include "base/server_address.h"

#include <algorithm>

namespace {

bool IsHostChar(char ch, bool ipv6) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))
        return true;
    return ch == '.' || (ipv6 ? ch == ':' : (ch == '-' || ch == '_'));
}

// Five digits at most keep the value within 99999, so it cannot overflow before the range check.
std::optional<uint32_t> ParsePort(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    uint32_t value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(ch - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return value;
}

}  // namespace

std::optional<ServerAddress> ParseServerAddress(std::string_view server) {
    ServerAddress address;
    if (!server.empty() && server.front() == '[') {
        const std::size_t close = server.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        address.host = server.substr(1, close - 1);
        const std::string_view rest = server.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            const std::optional<uint32_t> port = ParsePort(rest.substr(1));
            if (!port) return std::nullopt;
            address.port = *port;
        }
        address.ipv6 = true;
    } else if (std::count(server.begin(), server.end(), ':') == 1) {
        const std::size_t colon = server.find(':');
        address.host = server.substr(0, colon);
        const std::optional<uint32_t> port = ParsePort(server.substr(colon + 1));
        if (!port) return std::nullopt;
        address.port = *port;
    } else {
        address.host = server;
        // "::1" lands here with two colons and becomes an IPv6 host with port 0; a plain name has
        // none.
        address.ipv6 = address.host.find(':') != std::string::npos;
    }
    // Also catches hosts left empty by "[]" or ":21".
    if (address.host.empty() || !std::all_of(address.host.begin(), address.host.end(),
                                             [&](char ch) { return IsHostChar(ch, address.ipv6); }))
        return std::nullopt;
    return address;
}
