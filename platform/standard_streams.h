// The process's standard streams, made fit before anything else opens a file.
#pragma once

// POSIX: opens /dev/null on any of the three that is closed, so that no file the program opens
// later can take its number and receive what is written there. Windows: a program started
// from a console without redirection writes to that console.
void MakeStandardDescriptorsSafe();
