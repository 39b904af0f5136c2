// Lets a test see an unreadable folder as an ordinary user would, also when the tests run as
// root: the calling thread gives up the right to bypass file permissions.
#pragma once

#include <functional>

// Runs `body` on a new thread that cannot bypass read and search permissions.
void RunWithoutPermissionOverride(const std::function<void()>& body);

// For its lifetime the calling thread cannot bypass read, write and search permissions (a GUI
// test, whose widgets live on the main thread); the right comes back at its end.
class ScopedNoPermissionOverride {
  public:
    ScopedNoPermissionOverride();
    ~ScopedNoPermissionOverride();
    ScopedNoPermissionOverride(const ScopedNoPermissionOverride&) = delete;
    ScopedNoPermissionOverride& operator=(const ScopedNoPermissionOverride&) = delete;

  private:
    unsigned m_effective = 0;
    bool m_dropped = false;
};
