/*
 * Words only ESTALE, a stale network file handle, by itself.
 */
#include <cerrno>

#include "platform/system_reason.h"

std::optional<std::string> SystemOwnReason(int code) {
    if (code == ESTALE) return "udział sieciowy przestał odpowiadać";
    return std::nullopt;
}
