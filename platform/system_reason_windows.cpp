#include <cerrno>

#include "platform/system_reason.h"

// Every Windows error without an errno of its own arrives as EIO (platform/win32_text.h): a
// failed read or write of any kind, not only of a disk.
std::optional<std::string> SystemOwnReason(int code) {
    if (code == EIO) return "błąd odczytu lub zapisu";
    return std::nullopt;
}
