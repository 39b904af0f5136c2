// The program's command line: which face a call wants, and what the command-line face was asked
// to do. Pure: parsing reads nothing and prints nothing, so a caller decides where texts go.
//
// GNU conventions: options and file names in any order, "--" ends the options, short options
// may be bundled (-yn), a long option may be cut to any unambiguous start (--dry).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export/export_state.h"

// The process's exit codes on the command line. The window always ends with 0.
enum ExitCode : int {
    kExitOk = 0,             // no problem
    kExitNotAllSent = 1,     // some files not sent or not found
    kExitUsage = 2,          // a usage error, or the run refused to start
    kExitNoConnection = 3,   // no connection (the server not found, not answering...)
    kExitCancelled = 4,      // cancelled by a signal or by the answer to the question
    kExitDeletionsHeld = 5,  // the mass-deletion guard kept vanished photos on the server
    kExitBusy = 6,           // another copy of the program is exporting from the data folder
    kExitInsecure = 7,       // the server's secure connection could not be trusted
    kExitLoginRefused = 8,   // the server refused the user name or the password
    kExitOffersHeld = 9,     // an offers file was not sent: empty, broken or much smaller
};

// What --configure was told to change; a field not given stays as it is.
struct SettingsChange {
    std::optional<std::string> login;
    bool passwordStdin = false;  // --password-stdin: one line of standard input
    std::optional<std::string> photoFolder;
    std::optional<std::string> server;
    std::optional<bool> searchSubfolders;
    std::optional<bool> keepServerPhotos;
    std::optional<bool> multipleFolders;
    std::optional<int> onlyNewerMonths;  // -1: --no-only-newer
    bool Any() const {
        return login || passwordStdin || photoFolder || server || searchSubfolders ||
               keepServerPhotos || multipleFolders || onlyNewerMonths;
    }
};

struct CommandLine {
    enum class Action { kHelp, kVersion, kExport, kConfigure, kShowSettings, kError };
    Action action = Action::kError;
    bool yes = false;                // --yes: the confirmation is answered Yes
    bool allowMassDelete = false;    // --allow-mass-delete
    bool allowOffersShrink = false;  // --allow-offers-shrink
    bool dryRun = false;             // --dry-run
    bool serverCheck = true;         // false: --no-server-check
    int retries = 0;                 // --retries N: a connection that fails is tried again
    int retryDelaySeconds = 300;     // --retry-delay SECONDS between the tries
    SettingsChange settings;         // --configure's fields
    std::string trustedFingerprint;  // --trust-certificate, as "AB:CD:..."
    bool quiet = false;              // --quiet: nothing but the report of a run with problems
    bool verbose = false;            // --verbose: the conversation with the server too
    int connections = 0;             // --connections N; 0: the build's count
    int maxConnections = DefaultPhotoConnections();  // the highest N --connections takes
    std::vector<std::string> files;                  // the offers files, in order, as given
    std::string error;                               // kError: what was wrong, one Polish line
};

// Parses the arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// True when a call with these arguments (argv[0] included) is for the command-line face.
// No argument opens the window, and so does a first argument that is one of Qt's own window
// options (-platform, -style...), which the window has always accepted.
bool WantsCommandLine(int argc, const char* const* argv);

// The texts of --help and --version, and of a usage error (the error and a hint at --help),
// each ending in a line break.
std::string HelpText();
std::string VersionText();
std::string UsageErrorText(const std::string& error);
