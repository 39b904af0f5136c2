// How this system writes paths: the separator put between a folder and a name ('/' on POSIX,
// '\' on Windows), and which characters separate (Windows takes '/' as well).
#pragma once

char PathSeparator();
bool IsPathSeparator(char c);
