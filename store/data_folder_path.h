// Where the data files live: the data folder chosen at start-up (see start/data_folder.h), read
// by everything that opens one of them.
#pragma once

#include <cstddef>
#include <string>

// Width of the data folder text, terminator included (so at most 259 bytes of path).
inline constexpr std::size_t kDataFolderWidth = 260;

// The chosen data folder; "." until one is chosen.
const std::string& DataFolder();
// True when the data folder is the machine-wide one, which the machine's users share.
bool DataFolderIsShared();
// Sets the data folder (start-up and tests); before any other thread exists.
void SetDataFolder(std::string folder, bool shared);
