// Why a call to the system failed, in Polish, from an errno value. The Windows files turn their
// GetLastError codes into errno values first (platform/win32_text.h), so one table serves both.
#pragma once

#include <optional>
#include <string>

std::string SystemReason(int errnoValue);

// What this system says of `errnoValue` in its own words, before the common table.
std::optional<std::string> SystemOwnReason(int errnoValue);
