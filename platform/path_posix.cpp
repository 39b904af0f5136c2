/*
 * Writes and recognises only '/', so a backslash stays part of a name.
 */
#include "platform/path.h"

char PathSeparator() { return '/'; }
bool IsPathSeparator(char c) { return c == '/'; }
