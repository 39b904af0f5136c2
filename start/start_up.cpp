/*
 * Picks the data folder; `lookOnly` turns off both folder creation and tidying.
 */
#include "start/start_up.h"

#include "start/data_folder.h"

void ChooseProgramDataFolder(bool lookOnly) {
    ChooseDataFolder(FindProgramFolder(OwnCommandLine()), SystemFolderLookup(!lookOnly), !lookOnly);
}
