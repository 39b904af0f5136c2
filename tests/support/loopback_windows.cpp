/*
 * Winsock form of the silent loopback listener: it starts the socket library on first use, then
 * binds to a port the system picks and never accepts.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>

#include "tests/support/loopback.h"

SilentListener::SilentListener() {
    // A static local is initialised once, even with several threads, so later listeners reuse the
    // first result; if start-up failed, each constructor throws.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    const SOCKET s = started ? ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) : INVALID_SOCKET;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(s, 4) != 0 || ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (s != INVALID_SOCKET) ::closesocket(s);
        throw std::runtime_error("no loopback socket");
    }
    m_fd = static_cast<long long>(s);
    m_port = ::ntohs(addr.sin_port);
}

SilentListener::~SilentListener() { ::closesocket(static_cast<SOCKET>(m_fd)); }

int ClosedPort() {
    SilentListener listener;
    return listener.Port();
}
