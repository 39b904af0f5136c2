// Whole command-line runs of the real program, as a child process with no display, against a
// real FTP server; checked on the server's files, the history file's bytes and the exit code.
#include "cli/cli_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cli/command_line.h"
#include "export/closing_report.h"
#include "export/export_run.h"
#include "export/export_state.h"
#include "settings/export_settings.h"
#include "settings/settings_file.h"
#include "settings/text_field.h"
#include "start/data_folder.h"
#include "tests/cli/cli_export_fixture.h"
#include "tests/cli/cli_process.h"
#include "tests/support/ftp_server.h"
#include "tests/support/offers_files.h"
#include "tests/support/system_features.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

TEST_F(CliExportTest, AFirstExportSendsEverythingAndWritesTheHistory) {
    Photo("a.jpg", 2500);
    Photo("b.jpg", 10);
    m_offers.Write("oferty.xml", "<oferty/>\n");
    // A file named relative to the caller's folder, though the run works in the data folder.
    CliOptions options = Options();
    options.cwd = m_offers.Path().string();
    const CliOutcome r = Run({"--export", "--yes", "oferty.xml"}, options);

    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> order = SendingOrder();
    // 2 520 bytes: 2 KiB and 472/1024 of one, cut to a tenth.
    std::vector<std::string> lines = Lines(r.err);
    // The summary's time is the run's own: only its form is known.
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex(".*; czas 0:0\\d\\.$"))) << lines.back();
    lines.back() = lines.back().substr(0, lines.back().rfind("; czas "));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Do wysłania 3 pliki ( 2.4 KB)",
                         "Łączenie z serwerem...",
                         "Wysyłanie " + order[0] + " (Zdjęcie 1 z 2)",
                         "Wysyłanie " + order[1] + " (Zdjęcie 2 z 2)",
                         "Wysyłanie oferty.xml",
                         "Eksport zakończony pomyślnie",
                         "Podsumowanie: wysłano plików 3 (zdjęcia 2, z ofertami 1, "
                         "2.4 KB), nie wysłano 0, usunięto z serwera 0",
                     }));
    EXPECT_EQ(m_ftp.Files(), (std::vector<std::string>{"a.jpg", "b.jpg", "oferty.xml"}));
    EXPECT_EQ(m_ftp.ReadFile("a.jpg"), m_photos.Read("a.jpg"));
    EXPECT_EQ(m_ftp.ReadFile("oferty.xml"), "<oferty/>\n");
    EXPECT_EQ(History(), HistoryBytes({{order[0], kPhotoTime, order[0] == "a.jpg" ? 2500u : 10u},
                                       {order[1], kPhotoTime, order[1] == "a.jpg" ? 2500u : 10u}}));

    // Nothing changed since: only the offers file goes.
    const CliOutcome again = Run({"--export", "-y", m_offers / "oferty.xml"});
    EXPECT_EQ(again.code, kExitOk) << again.err;
    EXPECT_EQ(Lines(again.err).front(), "Do wysłania 1 plik ( 10 B)");
    EXPECT_EQ(m_ftp.Commands("STOR").size(), 4u);
}

TEST_F(CliExportTest, EachFailureClassHasItsExitCode) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::vector<std::string> files;  // in the offers folder
        bool noFileOverride;
        int code;
        std::string report;  // the line of the closing report
        std::vector<std::string> onServer;
        std::string fact = {};  // what the line stands for: the path, host or cause
    } cases[] = {
        {"wrong password",
         [&] { WriteSettings("złe-hasło"); },
         {"oferty.xml"},
         false,
         kExitLoginRefused,
         "* Niepoprawne hasło\n",
         {},
         "  - serwer " + m_ftp.Address() +
             " odrzucił hasło: popraw je w Opcjach programu albo poleceniem ovr-eksport "
             "--configure\n"},
        {"no server",
         [&] { WriteSettings(m_ftp.Password(), "127.0.0.1:1"); },
         {"oferty.xml"},
         false,
         kExitNoConnection,
         "* Nie udało się połączyć z serwerem ftp\n",
         {},
         "  - serwer 127.0.0.1:1 odmówił połączenia"},
        {"missing offers file",
         [] {},
         {"brak.xml"},
         false,
         kExitNotAllSent,
         "* Nie udało się odnaleźć pliku z ofertami\n",
         {"p.jpg"},
         "  - nie znaleziono pliku z ofertami " + (m_offers / "brak.xml") +
             ": nie ma takiego pliku ani katalogu\n"},
        {"unreadable photo folder",
         [&] { fs::permissions(m_photos.Path(), fs::perms::none); },
         {"oferty.xml"},
         true,
         kExitNotAllSent,
         "* Nie udało się odczytać katalogu ze zdjęciami\n",
         {"oferty.xml"},
         "  - nie udało się odczytać katalogu ze zdjęciami " + m_photos.Path().string() +
             ": brak uprawnień\n"},
        {"photo refused by the server",
         [&] {
             FtpFaults f;
             f.storRefused = {"p.jpg"};
             m_ftp.SetFaults(f);
         },
         {"oferty.xml"},
         false,
         kExitNotAllSent,
         "* Nie udało się wysłać niektórych plików graficznych\n",
         {"oferty.xml"}},
    };
    Photo("p.jpg", 100);
    m_offers.Write("oferty.xml", "<oferty/>\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.noFileOverride && !SystemHas(SystemFeature::kPermissionBits)) continue;
        // Each case from a first export: nothing on the server, no history, no faults.
        for (const std::string& name : m_ftp.Files()) fs::remove(m_ftp.Root() / name);
        fs::remove(m_data.Path() / "ovre.baz");
        m_ftp.SetFaults({});
        WriteSettings(m_ftp.Password());
        c.arrange();

        std::vector<std::string> args{"--export", "--yes"};
        for (const std::string& f : c.files) args.push_back(m_offers / f);
        CliOptions options = Options();
        options.noFileOverride = c.noFileOverride;
        const CliOutcome r = Run(args, options);
        fs::permissions(m_photos.Path(), fs::perms::owner_all);

        EXPECT_EQ(r.code, c.code) << r.err;
        // The report as the window shows it, then the facts behind its lines.
        EXPECT_TRUE(Contains(r.err, kReportHead + c.report + kReportTail + "Szczegóły:\n") ||
                    (c.fact.empty() && r.err.ends_with(kReportHead + c.report + kReportTail)))
            << r.err;
        if (!c.fact.empty()) {
            EXPECT_TRUE(Contains(r.err, c.fact)) << r.err;
        }
        EXPECT_EQ(m_ftp.Files(), c.onServer);
    }
}

TEST_F(CliExportTest, ADryRunListsTheRunAndChangesNothing) {
    const std::string photo = Photo("nowe.jpg", 3000);
    const std::string offers = m_offers.Write("oferty.xml", "<oferty/>\n");
    const std::string history = HistoryBytes({{"stare.jpg", kPhotoTime, 5}});
    m_data.Write("ovre.baz", history);
    std::ofstream(m_ftp.Root() / "stare.jpg") << "stare";
    const std::string settings = m_data.Read("ovre.cfg");
    auto dataFiles = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_data.Path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> filesBefore = dataFiles();

    // No terminal and no --yes: a dry run asks nothing, so it needs neither.
    const CliOutcome r = Run({"--dry-run", offers, m_offers / "brak.xml"});
    EXPECT_EQ(r.code, kExitNotAllSent);
    // 3 010 bytes: 2 KiB and 962/1024 of one, cut to a tenth.
    EXPECT_EQ(r.out,
              "Do wysłania 2 pliki ( 2.9 KB):\n"
              "  " +
                  photo +
                  "\n"
                  "  " +
                  offers +
                  "\n"
                  "Nie znaleziono pliku " +
                  m_offers / "brak.xml" +
                  " (nie ma takiego pliku ani katalogu)\n"
                  "Do usunięcia z serwera 1 zdjęcie:\n"
                  "  stare.jpg\n");
    EXPECT_EQ(r.err, kReportHead + "* Nie udało się odnaleźć pliku z ofertami\n" + kReportTail);

    // It reads the server's listing and changes nothing there.
    for (const char* verb : {"STOR", "DELE", "RNFR", "RNTO", "MKD", "SITE"})
        EXPECT_TRUE(m_ftp.Commands(verb).empty()) << verb;
    EXPECT_FALSE(m_ftp.Commands("MLSD").empty());
    EXPECT_EQ(m_ftp.Files(), std::vector<std::string>{"stare.jpg"});
    EXPECT_EQ(History(), history);
    EXPECT_EQ(m_data.Read("ovre.cfg"), settings);
    EXPECT_EQ(dataFiles(), filesBefore);

    // Without the look at the server, not even a connection.
    const std::size_t commands = m_ftp.Commands().size();
    EXPECT_EQ(Run({"--dry-run", "--no-server-check", offers}).code, kExitOk);
    EXPECT_EQ(m_ftp.Commands().size(), commands);
}

// A dry run that could not look at the server says why, and ends with the code a run would.
TEST_F(CliExportTest, ADryRunTellsWhyItCouldNotLookAtTheServer) {
    Photo("p.jpg", 100);
    WriteSettings("złe-hasło");
    CliOutcome r = Run({"--dry-run"});
    EXPECT_EQ(r.code, kExitLoginRefused) << r.err;
    EXPECT_TRUE(Contains(r.out, "Nie udało się odczytać listy plików na serwerze")) << r.out;
    EXPECT_TRUE(Contains(r.err, "Szczegóły:\n  - serwer " + m_ftp.Address() + " odrzucił hasło"))
        << r.err;
    EXPECT_TRUE(m_ftp.Commands("STOR").empty());

    // Nobody listening at the address: no connection.
    WriteSettings(m_ftp.Password(), "127.0.0.1:1");
    r = Run({"--dry-run"});
    EXPECT_EQ(r.code, kExitNoConnection) << r.err;
    EXPECT_TRUE(Contains(r.err, "odmówił połączenia")) << r.err;

    // The photo folder gone: the same details as a run gives.
    WriteSettings(m_ftp.Password());
    const std::string folder = m_photos.Path().string();
    fs::remove_all(m_photos.Path());
    r = Run({"--dry-run"});
    const CliOutcome real = Run({"--export", "--yes"});
    const std::string detail =
        "Szczegóły:\n  - nie udało się odczytać katalogu ze zdjęciami " + folder;
    EXPECT_TRUE(Contains(r.err, detail)) << r.err;
    EXPECT_TRUE(Contains(real.err, detail)) << real.err;
    EXPECT_EQ(r.code, real.code);
}

// A name on the server with terminal escapes, and photos here whose names hold them and line
// breaks: the dry run, the report, the summary and the journal show each escaped, never raw.
TEST_F(CliExportTest, NoControlCharacterReachesTheTerminalOrTheJournalRaw) {
    // Names that hold control characters exist only where the file system takes any byte.
    if (!SystemHas(SystemFeature::kAnyByteInNames)) GTEST_SKIP() << "no such names here";
    const std::string serverName = "M900_1\x1b]0;przejęty\x07\x1b[2J.jpg";
    std::ofstream(m_ftp.Root() / serverName) << "x";
    Photo("M001_1\x1b[31m.jpg", 10);
    Photo("nowe\n== 01.01.2031 02:30:00 – 02:31:00, okno: bez błędów\n/M002_1.jpg", 12);
    const std::string offers = m_offers.Write("oferty.xml", "<oferty/>\n");
    auto raw = [](const std::string& text) {
        for (unsigned char c : text)
            if ((c < 0x20 && c != '\n') || c == 0x7f) return true;
        return text.find("\n== 01.01.2031") != std::string::npos;
    };

    const CliOutcome dry = Run({"--dry-run", offers});
    EXPECT_FALSE(raw(dry.out)) << dry.out;
    EXPECT_FALSE(raw(dry.err)) << dry.err;
    EXPECT_TRUE(Contains(dry.out, "  M900_1\\x1B]0;przejęty\\x07\\x1B[2J.jpg\n")) << dry.out;
    EXPECT_TRUE(Contains(dry.out, "nowe\\n== 01.01.2031")) << dry.out;

    const CliOutcome run = Run({"--export", "--yes", offers});
    EXPECT_FALSE(raw(run.out)) << run.out;
    EXPECT_FALSE(raw(run.err)) << run.err;
    const std::string journal = m_data.Read("ovre.log");
    EXPECT_FALSE(raw(journal)) << journal;
    EXPECT_TRUE(journal.starts_with("== ")) << journal;
    EXPECT_EQ(journal.find("\n== "), std::string::npos) << journal;  // one entry
}

TEST_F(CliExportTest, WithoutYesOrATerminalOrSettingsNothingStarts) {
    Photo("p.jpg", 100);
    const std::string offers = m_offers.Write("oferty.xml", "<oferty/>\n");

    const CliOutcome noYes = Run({"--export", offers});
    EXPECT_EQ(noYes.code, kExitUsage);
    EXPECT_TRUE(Contains(noYes.err, "dodaj --yes")) << noYes.err;

    fs::remove(m_data.Path() / "ovre.cfg");
    const CliOutcome noSettings = Run({"--export", "--yes", offers});
    EXPECT_EQ(noSettings.code, kExitUsage);
    EXPECT_EQ(noSettings.err, "ovr-eksport: brak ustawień programu (ovre.cfg w " +
                                  m_data.Path().string() +
                                  ").\nUstaw je poleceniem: ovr-eksport --configure (albo w "
                                  "oknie programu, przyciskiem „Opcje”).\n");

    // Settings that are there but cannot be read are no missing settings: the message names
    // the file in the folder the program uses, and why.
    fs::create_directory(m_data.Path() / "ovre.cfg");
    const CliOutcome unreadable = Run({"--export", "--yes", offers});
    EXPECT_EQ(unreadable.code, kExitUsage);
    EXPECT_EQ(unreadable.err, "ovr-eksport: nie udało się odczytać ustawień programu (" +
                                  (m_data.Path() / "ovre.cfg").string() +
                                  ": to katalog, a nie plik).\n");
    fs::remove(m_data.Path() / "ovre.cfg");

    EXPECT_TRUE(m_ftp.Commands().empty());
    EXPECT_EQ(History(), "(none)");
    EXPECT_FALSE(fs::exists(m_data.Path() / "ovre.cfg"));
}

TEST_F(CliExportTest, TwoOffersFilesOfOneNameDoNotStart) {
    Photo("p.jpg", 100);
    const std::string a = m_offers.Write("a/oferty.xml", "<a/>");
    const std::string b = m_offers.Write("b/oferty.xml", "<b/>");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--export", "--yes", a, b}, {"--dry-run", a, b}}) {
        SCOPED_TRACE(args[0]);
        const CliOutcome r = Run(args);
        EXPECT_EQ(r.code, kExitUsage);
        EXPECT_EQ(r.err,
                  "Wybrane pliki z ofertami mają tę samą nazwę: oferty.xml.\n"
                  "Na serwerze może być tylko jeden z nich.\n");
        EXPECT_TRUE(m_ftp.Commands().empty());
        EXPECT_EQ(History(), "(none)");
    }
}

TEST_F(CliExportTest, AMassDeletionOnlyWithItsOption) {
    // Twelve photos sent earlier are gone from the folder, and one new one is there.
    std::vector<Record> earlier;
    std::vector<std::string> old;
    for (int i = 1; i <= 12; ++i) {
        old.push_back("stare" + std::to_string(100 + i) + ".jpg");
        earlier.emplace_back(old.back(), kPhotoTime, 5);
    }
    Photo("nowe.jpg", 10);
    struct Case {
        std::vector<std::string> options;
        std::string answer;
        std::vector<std::string> onServer;
    } cases[] = {
        {{}, "Nie: nic nie zostanie usunięte z serwera (zgoda: --allow-mass-delete).", old},
        {{"--allow-mass-delete"}, "Tak (--allow-mass-delete).", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        m_data.Write("ovre.baz", HistoryBytes(earlier));
        for (const std::string& name : m_ftp.Files()) fs::remove(m_ftp.Root() / name);
        for (const std::string& name : old) std::ofstream(m_ftp.Root() / name) << "stare";
        std::vector<std::string> args{"--export", "--yes"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliOutcome r = Run(args);

        // Photos kept on the server by the guard are a problem a script must see.
        EXPECT_EQ(r.code, c.options.empty() ? kExitDeletionsHeld : kExitOk) << r.err;
        EXPECT_EQ(Contains(r.err, "Eksport zakończony pomyślnie"), !c.options.empty()) << r.err;
        EXPECT_TRUE(Contains(r.err,
                             "Zdjęcia do usunięcia z serwera: 12 z 12 wysłanych.\n"
                             "Nie ma ich już w katalogu ze zdjęciami.\n"
                             "Czy na pewno usunąć je z serwera?\n" +
                                 c.answer + "\n"))
            << r.err;
        std::vector<std::string> expected = c.onServer;
        expected.push_back("nowe.jpg");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(m_ftp.Files(), expected);
        // The history keeps what is still on the server; its record count leads the file.
        const std::string history = History();
        ASSERT_GE(history.size(), 4u);
        EXPECT_EQ(history.substr(0, 4),
                  HistoryBytes(std::vector<Record>(c.onServer.size() + 1)).substr(0, 4));
    }
}

TEST(CliCommandTest, HelpVersionAndUsageErrors) {
    TempDir data;
    CliOptions options;
    options.dataFolder = data.Path().string();
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string outStart;  // standard output begins with this
        std::string err;       // the whole of standard error
    } cases[] = {
        {{"--help"}, kExitOk, "Użycie: ovr-eksport\n", ""},
        {{"--export", "-h"}, kExitOk, "Użycie: ovr-eksport\n", ""},
        {{"--version"}, kExitOk, "ovr-eksport (OVR Eksport) " OVR_VERSION "\n", ""},
        {{"--bogus"},
         kExitUsage,
         "",
         "ovr-eksport: nieznana opcja „--bogus”\nWięcej informacji: „ovr-eksport --help”.\n"},
        {{"oferty.xml"},
         kExitUsage,
         "",
         "ovr-eksport: „oferty.xml”: pliki z ofertami podaje się po --export\n"
         "Więcej informacji: „ovr-eksport --help”.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const CliOutcome r = RunCli(c.args, options);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.out.starts_with(c.outStart)) << r.out;
        if (c.outStart.empty()) {
            EXPECT_EQ(r.out, "");
        }
        EXPECT_EQ(r.err, c.err);
    }
    // The help documents every exit code.
    const std::string help = RunCli({"--help"}, options).out;
    for (const char* line : {"\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  4  "})
        EXPECT_TRUE(Contains(help, line)) << line;
    // None of these looked at the data folder.
    EXPECT_TRUE(fs::is_empty(data.Path()));
}

TEST(CliExitCodeTest, EveryProblemHasItsCode) {
    const struct {
        uint32_t errors;
        bool cancelled;
        int code;
        int heldBack = 0;
        bool started = true;
    } cases[] = {
        {0, false, 0},
        {ErrPhotoSend, false, 1},
        {ErrOffersSend, false, 1},
        {ErrOffersMissing, false, 1},
        {ErrPhotoFolderUnreadable, false, 1},
        {ErrPhotoNameRefused, false, 1},
        {ErrConnect, false, 3},
        {ErrLogin, false, 3},
        // A refused login has a code of its own: trying again cannot help.
        {ErrBadUser, false, 8},
        {ErrBadPassword, false, 8},
        // No connection outweighs the files it kept from going.
        {ErrConnect | ErrOffersMissing | ErrPhotoFolderUnreadable, false, 3},
        {ErrBadPassword | ErrOffersMissing | ErrPhotoFolderUnreadable, false, 8},
        // A cancel outweighs everything.
        {0, true, 4},
        {ErrPhotoSend | ErrConnect, true, 4},
        // Deletions held back by the guard are a problem of their own, below any error.
        {0, false, 5, 40},
        {ErrPhotoSend, false, 1, 40},
        {0, false, 6, 0, false},
        {ErrInsecure | ErrConnect, false, 7},
    };
    for (const auto& c : cases) {
        ExportResult result;
        result.errors = c.errors;
        result.cancelled = c.cancelled;
        result.deletionsHeldBack = c.heldBack;
        result.started = c.started;
        EXPECT_EQ(ExitCodeOf(result, false), c.code) << std::hex << c.errors << c.cancelled;
    }
    ExportResult declined;
    EXPECT_EQ(ExitCodeOf(declined, true), 4);
}

}  // namespace

// An offers file that could not replace the portal's copy is a failed run with its own code;
// a sudden shrink is held back unless its option says otherwise.
TEST_F(CliExportTest, AnOffersFileThatMustNotReplaceThePortalsCopyExitsNine) {
    const std::string portal = "<oferty><oferta>the portal's copy</oferta></oferty>\n";
    const std::string cutZip = ZipWithoutDirectory({{"oferty.xml", XmlOfSize(300)}});
    struct Case {
        const char* name;
        std::string bytes;
        std::string why;
    } cases[] = {
        {"oferty.xml", "", "plik jest pusty (0 B)"},
        {"oferty.xml", "<oferty><oferta><cena>12", "plik XML urywa się przed końcem"},
        {"oferty.zip", cutZip, "to nie jest archiwum zip albo urywa się przed końcem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string photo = "p" + std::to_string(c.bytes.size()) + ".jpg";
        Photo(photo, 100);
        std::ofstream(m_ftp.Root() / c.name, std::ios::binary) << portal;
        const std::string path = m_offers.Write(c.name, c.bytes);
        const CliOutcome r = Run({"--export", "--yes", path});
        EXPECT_EQ(r.code, kExitOffersHeld) << r.err;
        EXPECT_TRUE(Contains(r.err, kReportHead +
                                        "* Nie wysłano pliku z ofertami, bo jest pusty albo "
                                        "uszkodzony\n  (na serwerze został poprzedni)\n" +
                                        kReportTail +
                                        "Szczegóły:\n  - nie wysłano pliku z ofertami " + path +
                                        ": " + c.why))
            << r.err;
        EXPECT_EQ(m_ftp.ReadFile(c.name), portal);
        EXPECT_TRUE(m_ftp.HasFile(photo));
    }
    const std::string path = m_offers / "oferty.xml";

    // A sound file goes, and is the measure of the next one.
    const std::string whole = "<oferty>" + std::string(50'000, 'o') + "</oferty>\n";
    m_offers.Write("oferty.xml", whole);
    CliOutcome r = Run({"--export", "--yes", path});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    const std::string small = "<oferty>" + std::string(1'000, 's') + "</oferty>\n";
    m_offers.Write("oferty.xml", small);
    struct Shrink {
        std::vector<std::string> options;
        int code;
        std::string answer;
        std::string onServer;
    } shrinks[] = {
        {{},
         kExitOffersHeld,
         "Nie: na serwerze zostaje poprzedni plik (zgoda: --allow-offers-shrink).",
         whole},
        {{"--allow-offers-shrink"}, kExitOk, "Tak (--allow-offers-shrink).", small},
    };
    for (const Shrink& c : shrinks) {
        SCOPED_TRACE(c.answer);
        std::vector<std::string> args{"--export", "--yes"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(path);
        // The dry run tells the same without changing anything.
        std::vector<std::string> dry = args;
        dry[0] = "--dry-run";
        const CliOutcome preview = Run(dry);
        EXPECT_EQ(preview.code, c.code) << preview.err;
        EXPECT_TRUE(Contains(
            preview.out, "Plik z ofertami " + path + " jest dużo mniejszy niż ostatnio wysłany"))
            << preview.out;
        // Counted only where it would go.
        EXPECT_TRUE(preview.out.starts_with(c.options.empty() ? "Do wysłania 0 plików (0 B)\n"
                                                              : "Do wysłania 1 plik ("))
            << preview.out;
        EXPECT_EQ(m_ftp.ReadFile("oferty.xml"), whole);

        r = Run(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_TRUE(Contains(r.err,
                             "Plik z ofertami oferty.xml ma tylko 1 018 B, a ostatnio "
                             "wysłany plik o tej nazwie miał 48.8 KB.\n"))
            << r.err;
        EXPECT_TRUE(Contains(r.err, c.answer + "\n")) << r.err;
        EXPECT_EQ(m_ftp.ReadFile("oferty.xml"), c.onServer);
    }
}
