// The start-up both faces share: the data folder is fixed (and becomes the current directory)
// before anything opens a data file.
#pragma once

// The data folder for this program file: the machine-wide one, the user's or the program's own
// (see data_folder.h). Call before any other thread starts. `lookOnly`: creates, removes and
// writes nothing (the dry run).
void ChooseProgramDataFolder(bool lookOnly = false);
