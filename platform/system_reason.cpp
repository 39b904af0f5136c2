/*
 * Turns an errno value into a text for the user, from the system's own wording, a common table or
 * the C library, in that order.
 */
#include "platform/system_reason.h"

#include <cerrno>
#include <cstring>

std::string SystemReason(int code) {
    // On Windows this answers EROFS and EIO, so their cases below serve other systems.
    if (std::optional<std::string> own = SystemOwnReason(code)) return *own;
    switch (code) {
        case ENOENT:
            return "nie ma takiego pliku ani katalogu";
        case EACCES:
        case EPERM:
            return "brak uprawnień";
        case ENOTDIR:
            return "to nie jest katalog";
        case ELOOP:
            return "dowiązania tworzą pętlę";
        case EIO:
            return "błąd odczytu dysku";
        case ENOSPC:
            return "brak miejsca na dysku";
        case EROFS:
            return "system plików jest tylko do odczytu";
        case EEXIST:
            return "plik już istnieje";
        default:
            return std::strerror(code);
    }
}
