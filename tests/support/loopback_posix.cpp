/*
 * Opens a loopback socket that listens but never accepts, on a port the system picks, and closes
 * it with the object.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/loopback.h"

SilentListener::SilentListener() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // The destructor does not run when the constructor throws, so the descriptor has to be
        // closed here.
        if (fd >= 0) close(fd);
        throw std::runtime_error("no loopback socket");
    }
    m_fd = fd;
    m_port = ntohs(addr.sin_port);
}

SilentListener::~SilentListener() { close(static_cast<int>(m_fd)); }

int ClosedPort() {
    SilentListener listener;
    return listener.Port();
}
