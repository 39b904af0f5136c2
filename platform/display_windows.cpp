#include "platform/display.h"

// A Windows session always has its desktop; a service's hidden one shows nothing, but the
// window then simply waits, as the system's own programs do.
bool HasDisplay() { return true; }
