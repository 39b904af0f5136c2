/*
 * Takes a non-empty display or Qt platform variable as enough, without connecting to anything.
 */
#include <cstdlib>
#include <initializer_list>

#include "platform/display.h"

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}
