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
        case EBUSY:
            return "plik jest otwarty w innym programie";
        case ENOTDIR:
            return "to nie jest katalog";
        case ENOSPC:
            return "brak miejsca na dysku";
        case EROFS:
            return "dysk jest chroniony przed zapisem";
        case EEXIST:
            return "plik już istnieje";
        case EIO:
            return "błąd odczytu lub zapisu";
        default:
            return std::strerror(code);
    }
}
