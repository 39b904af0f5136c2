// Windows has no permission override to give up: tests that need one are POSIX tests.
#include "tests/support/file_access.h"

void RunWithoutPermissionOverride(const std::function<void()>& body) { body(); }

ScopedNoPermissionOverride::ScopedNoPermissionOverride() = default;
ScopedNoPermissionOverride::~ScopedNoPermissionOverride() = default;
