#include <cerrno>

#include "platform/system_reason.h"

// What the Windows errors behind these values mean (platform/win32_text.h): EBUSY is a sharing
// violation, EROFS a write-protected disk, and EIO every error without an errno of its own, a
// failed read or write of any kind.
std::optional<std::string> SystemOwnReason(int code) {
    switch (code) {
        case EBUSY:
            return "plik jest otwarty w innym programie";
        case EROFS:
            return "dysk jest chroniony przed zapisem";
        case EIO:
            return "błąd odczytu lub zapisu";
        default:
            return std::nullopt;
    }
}
