// Loopback ports for the network tests' failure cases.
#pragma once

// A listening socket of 127.0.0.1 that accepts nothing and says nothing, as a server that
// never greets; closed with the object.
class SilentListener {
  public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int Port() const { return m_port; }

  private:
    long long m_fd = -1;  // a socket: a descriptor, or a Windows SOCKET
    int m_port = 0;
};

// A port of 127.0.0.1 on which nothing listens (it was free a moment ago).
int ClosedPort();
