// Why a call to the system failed, in Polish, from an errno value. The Windows files turn their
// GetLastError codes into errno values first (platform/win32_text.h), so one table serves both.
#pragma once

#include <string>

std::string SystemReason(int errnoValue);
