#include <cerrno>
#include <cstring>

#include "platform/system_reason.h"

std::string SystemReason(int code) {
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
        case ESTALE:
            return "udział sieciowy przestał odpowiadać";
        case ENOSPC:
            return "brak miejsca na dysku";
        case EROFS:
            return "system plików jest tylko do odczytu";
        default:
            return std::strerror(code);
    }
}
