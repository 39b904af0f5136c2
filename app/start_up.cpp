/*
 * Settles the data folder, offering the executable's own folder as the fallback.
 */
#include "app/start_up.h"

#include "app/data_folder.h"

void ChooseProgramDataFolder() {
    ChooseDataFolder(FindProgramFolder(OwnCommandLine()), SystemFolderLookup());
}
