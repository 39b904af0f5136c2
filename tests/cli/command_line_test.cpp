// The command line as the program reads it: GNU conventions, the export options and the face
// a call is for.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;
using Action = CommandLine::Action;

// Checks ParseCommandLine and WantsCommandLine by calling them directly, without starting the
// program. Each test walks a table whose rows pair an argument list with the expected result, and
// the row's arguments go into the trace so that a failure names its row. The first two tests cover
// what is parsed and the exact Polish messages; the last covers whether a call belongs to the
// command line or to the window.
TEST(CommandLineTest, OptionsFilesAndErrors) {
    struct Case {
        Args args;
        Action action;
        // Expected values for export rows only; in help, version and error rows they are fillers
        // that nothing compares.
        bool yes, allow, dry;
        Args files;
        std::string error;  // kError: the whole message
    } cases[] = {
        {{"--export"}, Action::kExport, false, false, false, {}, ""},
        {{"--export", "b.xml", "a.zip"},
         Action::kExport,
         false,
         false,
         false,
         {"b.xml", "a.zip"},
         ""},
        // Options may follow the files, and short ones may be bundled.
        {{"a.xml", "--export", "-y"}, Action::kExport, true, false, false, {"a.xml"}, ""},
        {{"--export", "-yn", "a.xml"}, Action::kExport, true, false, true, {"a.xml"}, ""},
        {{"--export", "--allow-mass-delete"}, Action::kExport, false, true, false, {}, ""},
        // A dry run is an export that changes nothing: it needs no --export.
        {{"-n", "a.xml"}, Action::kExport, false, false, true, {"a.xml"}, ""},
        {{"--dry", "--allow-m"}, Action::kExport, false, true, true, {}, ""},
        {{"--e", "--y"}, Action::kExport, true, false, false, {}, ""},
        // After "--" everything is a file; "-" alone is a file too.
        {{"--export", "--", "-y", "--help"},
         Action::kExport,
         false,
         false,
         false,
         {"-y", "--help"},
         ""},
        {{"--export", "-"}, Action::kExport, false, false, false, {"-"}, ""},
        // Help and version end the reading where they stand.
        {{"--export", "--help", "--bogus"}, Action::kHelp, false, false, false, {}, ""},
        {{"-h"}, Action::kHelp, false, false, false, {}, ""},
        {{"-V", "-x"}, Action::kVersion, false, false, false, {}, ""},
        {{"--vers"}, Action::kVersion, false, false, false, {}, ""},
        {{"--bogus", "--help"},
         Action::kError,
         false,
         false,
         false,
         {},
         "nieznana opcja „--bogus”"},
        {{"--export", "-yx"}, Action::kError, false, false, false, {}, "nieznana opcja „-x”"},
        {{"--export", "--yes=tak"},
         Action::kError,
         false,
         false,
         false,
         {},
         "opcja „--yes” nie przyjmuje argumentu"},
        {{"--export", ""}, Action::kError, false, false, false, {}, "pusta nazwa pliku z ofertami"},
        {{}, Action::kError, false, false, false, {}, "brak opcji --export"},
        {{"-y"}, Action::kError, false, false, false, {}, "opcja „--yes” działa tylko z --export"},
        {{"oferty.xml", "--allow-mass-delete"},
         Action::kError,
         false,
         false,
         false,
         {},
         "opcja „--allow-mass-delete” działa tylko z --export"},
        {{"oferty.xml"},
         Action::kError,
         false,
         false,
         false,
         {},
         "„oferty.xml”: pliki z ofertami podaje się po --export"},
    };
    // Some rows rest on finer rules. Long options may be cut short, as "--e" and "--y" show. A
    // message names the long form even when the short one was typed: "-y" alone complains about
    // "--yes". In a bundle only the unknown letter is reported: "-yx" gives "-x".
    for (const Case& c : cases) {
        std::string joined;
        // Brackets keep empty arguments visible: "--export" followed by an empty one reads
        // "[--export][]".
        for (const std::string& a : c.args) joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        const CommandLine got = ParseCommandLine(c.args);
        EXPECT_EQ(got.action, c.action);
        // Compared for every action, so a row that expects no error also proves that no message
        // was left behind.
        EXPECT_EQ(got.error, c.error);
        if (c.action != Action::kExport) continue;
        EXPECT_EQ(got.yes, c.yes);
        EXPECT_EQ(got.allowMassDelete, c.allow);
        EXPECT_EQ(got.dryRun, c.dry);
        EXPECT_EQ(got.files, c.files);
    }
}

TEST(CommandLineTest, ConnectionsCanOnlyBeLowered) {
    // The rows below have this limit written into them: 4 is accepted, 5 is refused and the
    // messages say "od 1 do 4". With another default they would all be wrong, so the test stops
    // here.
    ASSERT_EQ(DefaultPhotoConnections(), 4);  // the tests' build keeps the default
    // The accepted rows include both ends of the range, 1 and 4, and the refused ones their
    // neighbours, 0 and 5. A missing number and an empty one have different messages:
    // "--connections" alone "wymaga liczby", while "--connections=" is reported as a value out of
    // range.
    struct Case {
        Args args;
        int connections;    // 0: none given
        std::string error;  // the whole message, or empty
    } cases[] = {
        {{"--export"}, 0, ""},
        {{"--export", "--connections", "2", "a.xml"}, 2, ""},
        {{"--export", "--connections=1"}, 1, ""},
        {{"--conn=4", "--export"}, 4, ""},
        {{"--export", "--connections=0"}, 0, "opcja „--connections”: liczba od 1 do 4, nie „0”"},
        {{"--export", "--connections=5"}, 0, "opcja „--connections”: liczba od 1 do 4, nie „5”"},
        {{"--export", "--connections=x"}, 0, "opcja „--connections”: liczba od 1 do 4, nie „x”"},
        {{"--export", "--connections="}, 0, "opcja „--connections”: liczba od 1 do 4, nie „”"},
        {{"--export", "--connections"}, 0, "opcja „--connections” wymaga liczby"},
        {{"--connections=2"}, 0, "opcja „--connections” działa tylko z --export"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        const CommandLine got = ParseCommandLine(c.args);
        EXPECT_EQ(got.error, c.error);
        // For a refused row the 0 in the table is only a filler and is not compared.
        if (c.error.empty()) {
            EXPECT_EQ(got.action, Action::kExport);
            EXPECT_EQ(got.connections, c.connections);
        }
    }
}

// Without arguments, or with one of Qt's own options first, the call stays with the window,
// whether written with one dash or two. The match is on the whole name, so "--platformx" goes to
// the command line, where it can be reported as unknown. A file name and even an empty argument go
// there too.
TEST(CommandLineTest, TheWindowKeepsItsOwnCalls) {
    struct Case {
        Args argv;
        bool commandLine;
    } cases[] = {
        {{"ovr-eksport"}, false},
        {{"ovr-eksport", "-platform", "offscreen"}, false},
        {{"ovr-eksport", "-style=fusion"}, false},
        {{"ovr-eksport", "--reverse"}, false},
        {{"ovr-eksport", "--export"}, true},
        {{"ovr-eksport", "-y"}, true},
        {{"ovr-eksport", "--help"}, true},
        {{"ovr-eksport", "--platformx"}, true},
        {{"ovr-eksport", "oferty.xml"}, true},
        {{"ovr-eksport", ""}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "(none)");
        // Holds pointers into the row's strings, which outlive the call.
        std::vector<const char*> argv;
        for (const std::string& a : c.argv) argv.push_back(a.c_str());
        // As in main, argv ends with a null pointer that the count leaves out: one argument gives
        // a count of 1 and two entries.
        argv.push_back(nullptr);
        EXPECT_EQ(WantsCommandLine(static_cast<int>(c.argv.size()), argv.data()), c.commandLine);
    }
}

}  // namespace
