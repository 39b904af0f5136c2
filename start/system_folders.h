// What differs between systems in choosing the data folder: the candidates themselves and the
// program's own path (declared in start/data_folder.h), whether a folder may hold the data
// files, and entering it.
#pragma once

#include <string>

// A data folder must be one we can write our files into and whose path fits the data folder's
// width; on POSIX also one that no other user of the machine can write into (else they could
// plant a history that makes us delete server files).
bool UsableDataFolder(const std::string& folder);

// Makes `folder` the current directory; one that cannot be entered leaves it as it was.
void EnterFolder(const std::string& folder);
