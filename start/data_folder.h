// The program folder and the data folder that holds "ovre.cfg" and "ovre.baz".
//
// The data folder is chosen once at start-up, before any other thread exists, and read by
// everything that opens one of the two files. It is the machine-wide folder when that can be
// had, else the user's application data folder, else the program folder.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "store/data_folder_path.h"

// Most bytes of the command line that FindProgramFolder looks at.
inline constexpr std::size_t kCommandLineLimit = 516;

// The program folder named by a command line whose first token is the program's path:
// a quoted first token is taken up to its closing quote, an unquoted one up to the first
// space; the result is cut at its last backslash or slash. Without a separator the token is
// returned whole. Pure: touches nothing.
std::string FindProgramFolder(std::string_view commandLine);

// This process's command line as the folder search expects it: the real path of the
// executable, in double quotes when it holds a space.
std::string OwnCommandLine();

// Where the candidate folders come from; tests replace these so they never touch the real ones.
// Each returns true and the folder (created if missing) or false.
struct FolderLookup {
    std::function<bool(std::string&)> sharedFolder;
    std::function<bool(std::string&)> userDataFolder;
};

// $OVR_EKSPORT_SHARED_DIR (default /var/lib/ovr-eksport) and
// $XDG_DATA_HOME/ovr-eksport (default ~/.local/share/ovr-eksport); `create`: a missing folder
// is created, else the shared one is simply not had and the user's is given as it would be
// made (a look names it, finding nothing in it).
FolderLookup SystemFolderLookup(bool create = true);

// Picks the data folder: the shared folder, else the user folder, else `programFolder`.
// A folder is taken only when it exists (or could be created), is writable and its path
// fits the data folder's width. Sets the data folder and makes it the current directory.
// `tidy`: removes the temporaries a killed copy left behind (a look that must change nothing
// passes false, and then takes a user folder not made yet: the one a start would make).
void ChooseDataFolder(const std::string& programFolder, const FolderLookup& lookup,
                      bool tidy = true);
