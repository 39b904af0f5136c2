// Lets a test see an unreadable folder as an ordinary user would, also when the tests run as
// root: the calling thread gives up the right to bypass file permissions.
#pragma once

#include <functional>

// Runs `body` on a new thread that cannot bypass read and search permissions.
void RunWithoutPermissionOverride(const std::function<void()>& body);
