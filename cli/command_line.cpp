/*
 * Turns the program's arguments into a CommandLine and supplies the help, version and usage-error
 * texts; it reads no settings and opens no connection. A table of options drives the parsing: each
 * argument is matched to a row, the row's effect is stored at once, and the mode it belongs to is
 * noted. Whether the options fit together is judged only after the last argument, so their order
 * on the line does not matter for that. Help, version and the first error end the parsing early
 * and skip that judgement. A separate test on the first argument alone tells a command-line call
 * from one meant for the window.
 */
#include "cli/command_line.h"

#include <optional>
#include <string>
#include <string_view>

#include "base/fingerprint.h"
#include "export/export_state.h"
#include "settings/settings_rules.h"

#ifndef OVR_VERSION
// The build may define its own value, which has to be a string literal: VersionText() joins it to
// its neighbours by literal concatenation.
#define OVR_VERSION "1.0"
#endif

namespace {

// The two halves of an on/off pair have an enumerator each, since Apply() tells on from off by
// comparing them. A new option needs a row in kOptions, a case in Apply() and its lines in
// HelpText().
enum class Option {
    kExport,
    kDryRun,
    kConfigure,
    kShowSettings,
    kYes,
    kAllowMassDelete,
    kAllowOffersShrink,
    kConnections,
    kTrustCertificate,
    kNoServerCheck,
    kRetries,
    kRetryDelay,
    kLogin,
    kPasswordStdin,
    kPhotoFolder,
    kServer,
    kSearchSubfolders,
    kNoSearchSubfolders,
    kKeepServerPhotos,
    kNoKeepServerPhotos,
    kMultipleFolders,
    kNoMultipleFolders,
    kOnlyNewer,
    kNoOnlyNewer,
    kQuiet,
    kVerbose,
    kHelp,
    kVersion,
};

// What an option belongs to: any call, an export (or dry run), or --configure.
enum class Scope { kAny, kExport, kConfigure };

struct OptionName {
    const char* longName;
    // Only options without a value may have a letter: Parse() hands Apply() no value for letters,
    // and the cases that need one dereference it unchecked.
    char shortName;  // 0: none
    Option option;
    Scope scope;
    // Printed straight after "wymaga", so it stands in the genitive: "opcja „--retries” wymaga
    // liczby".
    const char* value;  // what the value is, for a message; null: the option takes none
};

// The order of rows does not affect long names, because an exact name beats prefixes and an
// ambiguous prefix is refused wherever its matches stand. Letters must be unique: their search
// runs to the end and would take the last row that fits.
constexpr OptionName kOptions[] = {
    {"export", 0, Option::kExport, Scope::kAny, nullptr},
    {"dry-run", 'n', Option::kDryRun, Scope::kAny, nullptr},
    {"configure", 0, Option::kConfigure, Scope::kAny, nullptr},
    {"show-settings", 0, Option::kShowSettings, Scope::kAny, nullptr},
    {"yes", 'y', Option::kYes, Scope::kAny, nullptr},
    {"allow-mass-delete", 0, Option::kAllowMassDelete, Scope::kExport, nullptr},
    {"allow-offers-shrink", 0, Option::kAllowOffersShrink, Scope::kExport, nullptr},
    {"connections", 0, Option::kConnections, Scope::kExport, "liczby"},
    {"trust-certificate", 0, Option::kTrustCertificate, Scope::kExport, "odcisku SHA-256"},
    {"no-server-check", 0, Option::kNoServerCheck, Scope::kExport, nullptr},
    {"retries", 0, Option::kRetries, Scope::kExport, "liczby"},
    {"retry-delay", 0, Option::kRetryDelay, Scope::kExport, "liczby sekund"},
    {"login", 0, Option::kLogin, Scope::kConfigure, "nazwy użytkownika"},
    {"password-stdin", 0, Option::kPasswordStdin, Scope::kConfigure, nullptr},
    {"photo-folder", 0, Option::kPhotoFolder, Scope::kConfigure, "katalogu"},
    {"server", 0, Option::kServer, Scope::kConfigure, "adresu serwera"},
    {"search-subfolders", 0, Option::kSearchSubfolders, Scope::kConfigure, nullptr},
    {"no-search-subfolders", 0, Option::kNoSearchSubfolders, Scope::kConfigure, nullptr},
    {"keep-server-photos", 0, Option::kKeepServerPhotos, Scope::kConfigure, nullptr},
    {"no-keep-server-photos", 0, Option::kNoKeepServerPhotos, Scope::kConfigure, nullptr},
    {"multiple-folders", 0, Option::kMultipleFolders, Scope::kConfigure, nullptr},
    {"no-multiple-folders", 0, Option::kNoMultipleFolders, Scope::kConfigure, nullptr},
    {"only-newer", 0, Option::kOnlyNewer, Scope::kConfigure, "liczby miesięcy"},
    {"no-only-newer", 0, Option::kNoOnlyNewer, Scope::kConfigure, nullptr},
    {"quiet", 'q', Option::kQuiet, Scope::kAny, nullptr},
    {"verbose", 'v', Option::kVerbose, Scope::kAny, nullptr},
    {"help", 'h', Option::kHelp, Scope::kAny, nullptr},
    {"version", 'V', Option::kVersion, Scope::kAny, nullptr},
};

// Qt's own options, which the window has always taken from its command line, and the window's
// own way in to the export history.
constexpr std::string_view kWindowOptions[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",   "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "reverse",       "session",  "style",
    "stylesheet",  "widgetcount",        "display",       "geometry", "qmljsdebugger",
    "history",
};

std::string Quoted(std::string_view text) { return "„" + std::string(text) + "”"; }

// Starts from a fresh CommandLine, so an error carries nothing of the options read before it.
CommandLine Error(std::string text) {
    CommandLine c;
    c.action = CommandLine::Action::kError;
    c.error = std::move(text);
    return c;
}

// A whole number from `low` to `high`; nothing otherwise.
std::optional<int> Whole(std::string_view text, int low, int high) {
    // Nine digits at most keep the sum below within a 32-bit int (999999999 is less than
    // 2147483647). Leading zeros count towards the nine, so "007" gives 7 but "0000000007" is
    // refused.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int n = 0;
    for (char ch : text) {
        // Signs and blanks are refused as well, so "-1" or "+5" never reaches the range check.
        if (ch < '0' || ch > '9') return std::nullopt;
        n = n * 10 + (ch - '0');
    }
    if (n < low || n > high) return std::nullopt;
    return n;
}

// Good for one call: the flags and the collected result are never reset, which is why
// ParseCommandLine() makes a new one each time.
class Parser {
  public:
    // Walks the arguments once, left to right. The first error wins: "--bogus --help" reports the
    // unknown option, while "--help --bogus" shows the help.
    CommandLine Parse(const std::vector<std::string>& args) {
        for (std::size_t at = 0; at < args.size(); ++at) {
            const std::string& arg = args[at];
            // A lone "-" is too short to be an option and counts as a file name. After "--"
            // everything does, even a second "--", so a file called "-n" can still be given. Files
            // keep the order they were typed in.
            if (m_optionsEnded || arg.size() < 2 || arg[0] != '-') {
                if (arg.empty()) return Error("pusta nazwa pliku z ofertami");
                m_c.files.push_back(arg);
                continue;
            }
            if (arg == "--") {
                m_optionsEnded = true;
                continue;
            }
            if (arg[1] == '-') {
                const std::string_view body = std::string_view(arg).substr(2);
                // Without "=" the find() gives npos and the name is the whole body; the comparison
                // of the two sizes further down relies on that to tell whether "=" was there.
                const std::string_view name = body.substr(0, body.find('='));
                const OptionName* found = nullptr;
                int matches = 0;
                for (const OptionName& o : kOptions) {
                    // An exact name settles the search and resets the count, so it would still win
                    // if another option's name began with it.
                    if (name == o.longName) {
                        found = &o;
                        matches = 1;
                        break;
                    }
                    // Unique beginnings are enough: "--verb" is --verbose, but "--ver" also fits
                    // --version and is refused as ambiguous. A new long name can therefore make an
                    // abbreviation used in someone's script ambiguous.
                    if (std::string_view(o.longName).starts_with(name)) {
                        found = &o;
                        ++matches;
                    }
                }
                if (matches == 0) return Error("nieznana opcja " + Quoted(arg));
                if (matches > 1) return Error("opcja " + Quoted(arg) + " jest niejednoznaczna");
                const std::string full = std::string("--") + found->longName;
                std::optional<std::string_view> value;
                // "--login=" passes an empty value, which differs from no value at all. In the
                // form with a space the next argument is taken whatever it looks like, a leading
                // dash included, and the loop index moves past it so that it is not read again as
                // a file or an option.
                if (found->value) {
                    // --option=VALUE or --option VALUE
                    if (name.size() != body.size())
                        value = body.substr(name.size() + 1);
                    else if (at + 1 < args.size())
                        value = args[++at];
                    else
                        return Error("opcja " + Quoted(full) + " wymaga " + found->value);
                } else if (name.size() != body.size()) {
                    return Error("opcja " + Quoted(full) + " nie przyjmuje argumentu");
                }
                if (!Apply(*found, value)) return m_c;
                continue;
            }
            // Letters may be joined: "-nq" is a quiet dry run. They are applied one by one, so in
            // "-hx" the help ends the parsing before the unknown x is looked at.
            for (std::size_t i = 1; i < arg.size(); ++i) {
                const OptionName* found = nullptr;
                for (const OptionName& o : kOptions)
                    if (o.shortName == arg[i]) found = &o;
                if (!found) return Error("nieznana opcja " + Quoted(std::string("-") + arg[i]));
                if (!Apply(*found, std::nullopt)) return m_c;
            }
        }
        return Finish();
    }

  private:
    // False when parsing stops here: the answer is in m_c (help, version, an error).
    bool Apply(const OptionName& o, std::optional<std::string_view> value) {
        const std::string full = std::string("--") + o.longName;
        // Only the first such option is kept, as the one Finish() names in its message. The
        // pointer is to a literal in kOptions and stays valid.
        if (o.scope == Scope::kExport && !m_needsExport) m_needsExport = o.longName;
        // --yes is kept apart from the options that need an export: next to --configure it is
        // accepted, but with no action given at all it still deserves a message of its own.
        if ((o.scope == Scope::kExport || o.option == Option::kYes) && !m_meansExport)
            m_meansExport = o.longName;
        if (o.scope == Scope::kConfigure && !m_needsConfigure) m_needsConfigure = o.longName;
        SettingsChange& s = m_c.settings;
        // Replaces the whole result with the error and returns false, so a case can leave with
        // "return refuse(...)". It quotes the value, so only options that take one may call it.
        auto refuse = [&](const std::string& what) {
            m_c = Error("opcja " + Quoted(full) + ": " + what + ", nie " + Quoted(*value));
            return false;
        };
        switch (o.option) {
            case Option::kHelp:
                m_c.action = CommandLine::Action::kHelp;
                // Leaves without Finish(), so help and version are given even when the options
                // before them contradict each other.
                return false;
            case Option::kVersion:
                m_c.action = CommandLine::Action::kVersion;
                return false;
            case Option::kExport:
                m_export = true;
                break;
            case Option::kDryRun:
                m_c.dryRun = true;
                break;
            case Option::kConfigure:
                m_configure = true;
                break;
            case Option::kShowSettings:
                m_show = true;
                break;
            case Option::kYes:
                m_c.yes = true;
                break;
            case Option::kAllowMassDelete:
                m_c.allowMassDelete = true;
                break;
            case Option::kAllowOffersShrink:
                m_c.allowOffersShrink = true;
                break;
            case Option::kConnections: {
                const std::optional<int> n = Whole(*value, 1, m_c.maxConnections);
                if (!n) return refuse("liczba od 1 do " + std::to_string(m_c.maxConnections));
                m_c.connections = *n;
                break;
            }
            case Option::kTrustCertificate:
                // An empty result stands for text that is no fingerprint. What is kept is the
                // normalised form, not the text as typed.
                m_c.trustedFingerprint = NormalFingerprint(*value);
                if (m_c.trustedFingerprint.empty())
                    return refuse("odcisk SHA-256 to 32 bajty szesnastkowo (AB:CD:...)");
                break;
            case Option::kNoServerCheck:
                m_c.serverCheck = false;
                break;
            case Option::kRetries: {
                // Zero is allowed and means a single attempt: the waiting loop in Export() then
                // never runs.
                const std::optional<int> n = Whole(*value, 0, 10);
                if (!n) return refuse("liczba od 0 do 10");
                m_c.retries = *n;
                break;
            }
            case Option::kRetryDelay: {
                const std::optional<int> n = Whole(*value, 1, 3600);
                if (!n) return refuse("liczba sekund od 1 do 3600");
                m_c.retryDelaySeconds = *n;
                break;
            }
            case Option::kLogin:
                // Texts are stored as given, empty ones too; unlike the numbers, they are not
                // checked during parsing.
                s.login = std::string(*value);
                break;
            case Option::kPasswordStdin:
                s.passwordStdin = true;
                break;
            case Option::kPhotoFolder:
                s.photoFolder = std::string(*value);
                break;
            case Option::kServer:
                s.server = std::string(*value);
                break;
            case Option::kSearchSubfolders:
            case Option::kNoSearchSubfolders:
                // Both options of a pair write the same field, so the later one on the line wins.
                // The next two pairs work the same way.
                s.searchSubfolders = o.option == Option::kSearchSubfolders;
                break;
            case Option::kKeepServerPhotos:
            case Option::kNoKeepServerPhotos:
                s.keepServerPhotos = o.option == Option::kKeepServerPhotos;
                break;
            case Option::kMultipleFolders:
            case Option::kNoMultipleFolders:
                s.multipleFolders = o.option == Option::kMultipleFolders;
                break;
            case Option::kOnlyNewer: {
                const std::optional<int> n = Whole(*value, 0, kMaxNewerMonths);
                if (!n) return refuse("liczba miesięcy od 0 do " + std::to_string(kMaxNewerMonths));
                s.onlyNewerMonths = *n;
                break;
            }
            case Option::kNoOnlyNewer:
                // Lies outside the range that --only-newer accepts, so no typed number can be
                // mistaken for "whatever the age"; 0 stays an ordinary value.
                s.onlyNewerMonths = -1;
                break;
            case Option::kQuiet:
                m_c.quiet = true;
                m_c.verbose = false;  // the later of the two wins
                break;
            case Option::kVerbose:
                m_c.verbose = true;
                m_c.quiet = false;
                break;
        }
        return true;
    }

    // Judges the options as a whole and sets the action. The checks run from the most specific
    // complaint to the most general, so that the message names the argument at fault where there
    // is one.
    CommandLine Finish() {
        // --export and --dry-run count as one action, so "--export -n" gives 1 and passes, while
        // "-n --configure" gives 2 and is refused.
        const int actions = (m_export || m_c.dryRun) + m_configure + m_show;
        if (actions > 1)
            return Error(
                "--export (--dry-run), --configure i --show-settings wyklucza się nawzajem");
        if (m_configure || m_show) {
            // "--configure --retries=2" stops here with --retries named. --yes, --quiet and
            // --verbose do not set this pointer and pass.
            if (m_needsExport)
                return Error("opcja " + Quoted(std::string("--") + m_needsExport) +
                             " działa tylko z --export");
            // Showing the settings changes none of them, so an option such as --login has no place
            // beside it.
            if (m_show && m_needsConfigure)
                return Error("opcja " + Quoted(std::string("--") + m_needsConfigure) +
                             " działa tylko z --configure");
            if (!m_c.files.empty())
                return Error(Quoted(m_c.files.front()) +
                             ": pliki z ofertami podaje się po --export");
            m_c.action =
                m_configure ? CommandLine::Action::kConfigure : CommandLine::Action::kShowSettings;
            return m_c;
        }
        // Reached for an export and for a call with no action alike: "--export --login=x" and
        // "--login=x" alone both learn that --login goes with --configure.
        if (m_needsConfigure)
            return Error("opcja " + Quoted(std::string("--") + m_needsConfigure) +
                         " działa tylko z --configure");
        if (!m_export && !m_c.dryRun) {
            // For example "--yes" or "--retries=2" alone: the user meant an export but did not ask
            // for one, and nothing is sent on a guess.
            if (m_meansExport)
                return Error("opcja " + Quoted(std::string("--") + m_meansExport) +
                             " działa tylko z --export");
            if (!m_c.files.empty())
                return Error(Quoted(m_c.files.front()) +
                             ": pliki z ofertami podaje się po --export");
            // What is left is a call with no arguments, or with only options such as -q that suit
            // any action.
            return Error("brak opcji --export");
        }
        // A dry run has no action of its own: it arrives as an export with dryRun set, and
        // RunCommandLine() branches on that flag.
        m_c.action = CommandLine::Action::kExport;
        return m_c;
    }

    CommandLine m_c;
    bool m_export = false, m_configure = false, m_show = false, m_optionsEnded = false;
    const char* m_needsExport = nullptr;     // the first option that needs --export
    const char* m_meansExport = nullptr;     // ...or --yes, which means nothing alone
    const char* m_needsConfigure = nullptr;  // the first option that needs --configure
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) { return Parser().Parse(args); }

// Looks at the first argument only, so a window option further on does not open the window. With
// no argument the answer is the window.
bool WantsCommandLine(int argc, const char* const* argv) {
    if (argc < 2) return false;
    std::string_view first = argv[1];
    // A bare file name goes to the command line, which answers that files are given after
    // --export.
    if (first.size() < 2 || first[0] != '-') return true;
    // Qt takes its options with one dash or two, so "-style=fusion" and "--style=fusion" both
    // become "style". A bare "--" becomes empty and matches nothing.
    first.remove_prefix(first[1] == '-' ? 2 : 1);
    first = first.substr(0, first.find('='));
    // Whole names only, with no abbreviations: "--hist" goes to the command line and is reported
    // there as unknown.
    for (std::string_view window : kWindowOptions)
        if (first == window) return false;
    return true;
}

// Apart from the number of connections, the limits, defaults and exit codes here are plain text. A
// change to an option's default or to ExitCodeOf() has to be repeated here by hand.
std::string HelpText() {
    return "Użycie: ovr-eksport\n"
           "   lub: ovr-eksport --export [OPCJA]... [PLIK]...\n"
           "   lub: ovr-eksport --configure [OPCJA]...\n"
           "   lub: ovr-eksport --show-settings\n"
           "   lub: ovr-eksport --history\n"
           "Bez argumentów otwiera okno programu, z opcją --history tylko okno historii\n"
           "eksportów (co wysłano, czego nie i dlaczego). Z opcją --export wykonuje jeden eksport\n"
           "bez okna: wysyła na serwer portalu nowe i zmienione zdjęcia oraz podane pliki\n"
           "z ofertami (PLIK, w podanej kolejności), z ustawieniami zapisanymi w oknie\n"
           "programu (przycisk „Opcje”). Bez PLIKU wysyła tylko zdjęcia.\n"
           "\n"
           "      --export             wykonaj jeden eksport bez okna\n"
           "  -y, --yes                nie pytaj o zgodę na wysłanie (odpowiedź „tak”);\n"
           "                           bez tej opcji pytanie pada na terminalu, a bez\n"
           "                           terminala eksport się nie zaczyna\n"
           "      --allow-mass-delete  usuń z serwera zdjęcia także wtedy, gdy zniknęło\n"
           "                           ich naraz bardzo wiele (bez tej opcji eksport\n"
           "                           niczego wtedy nie usuwa)\n"
           "      --allow-offers-shrink  wyślij plik z ofertami także wtedy, gdy jest\n"
           "                           dużo mniejszy niż ostatnio wysłany (bez tej opcji\n"
           "                           zostaje na serwerze poprzedni)\n"
           "  -n, --dry-run            tylko pokaż, co zostałoby wysłane i usunięte;\n"
           "                           niczego nie wysyłaj i nie zapisuj (tylko odczytaj\n"
           "                           listę plików na serwerze; można podać zamiast\n"
           "                           --export)\n"
           "      --no-server-check    nie porównuj zdjęć z listą plików na serwerze (dla\n"
           "                           serwera, którego lista jest nieużyteczna); bez tej\n"
           "                           opcji zdjęcia, których brak na serwerze, idą ponownie\n"
           "      --connections=N      wysyłaj zdjęcia najwyżej N połączeniami naraz\n"
           "                           (od 1 do " +
           std::to_string(DefaultPhotoConnections()) + "; domyślnie " +
           std::to_string(DefaultPhotoConnections()) +
           ")\n"
           "      --trust-certificate=ODCISK\n"
           "                           ufaj certyfikatowi serwera o tym odcisku SHA-256\n"
           "                           (AB:CD:...), choć nie da się go potwierdzić; program\n"
           "                           go zapamiętuje\n"
           "      --retries=N          gdy nie ma połączenia z serwerem (sieć jeszcze nie\n"
           "                           działa) albo eksport wykonuje inna kopia programu,\n"
           "                           spróbuj jeszcze N razy (domyślnie 0)\n"
           "      --retry-delay=SEK    co tyle sekund (domyślnie 300)\n"
           "\n"
           "Ustawienia bez okna (jak przycisk „Opcje”):\n"
           "      --configure          zmień ustawienia: na terminalu program pyta o każde\n"
           "                           (hasło dwa razy, bez wyświetlania); w skrypcie podaj\n"
           "                           je opcjami:\n"
           "      --photo-folder=KATALOG  katalog ze zdjęciami\n"
           "      --[no-]search-subfolders  przeszukuj także podkatalogi (albo nie)\n"
           "      --login=NAZWA        nazwa użytkownika na serwerze portalu\n"
           "      --password-stdin     hasło: jeden wiersz ze standardowego wejścia (nigdy\n"
           "                           w wierszu poleceń)\n"
           "      --server=HOST[:PORT] serwer FTP portalu (gdy portal go zmieni)\n"
           "      --[no-]keep-server-photos  nie kasuj zdjęć z serwera (albo kasuj)\n"
           "      --[no-]multiple-folders    używam wielu folderów ze zdjęciami\n"
           "      --only-newer=MIESIĄCE  wysyłaj tylko zdjęcia nowsze niż tyle miesięcy\n"
           "      --no-only-newer      wysyłaj zdjęcia bez względu na wiek\n"
           "      --show-settings      pokaż ustawienia (bez hasła)\n"
           "\n"
           "  -q, --quiet              nic nie pisz, gdy eksport się udał; po eksporcie\n"
           "                           z problemami tylko raport (dla crona)\n"
           "  -v, --verbose            pisz także rozmowę z serwerem (adres, polecenia\n"
           "                           i odpowiedzi; hasło zawsze ukryte)\n"
           "  -h, --help               pokaż tę pomoc i zakończ\n"
           "  -V, --version            pokaż wersję programu i zakończ\n"
           "\n"
           "Przebieg eksportu trafia na standardowe wyjście błędów: wiersz na każdy krok,\n"
           "a na terminalu jeden odświeżany wiersz postępu; na końcu wiersz podsumowania.\n"
           "Każdy eksport zapisuje wpis w dzienniku ovre.log w katalogu danych.\n"
           "Pierwszy sygnał SIGINT (Ctrl+C), SIGTERM lub SIGHUP anuluje eksport jak\n"
           "przycisk „Anuluj”, drugi kończy program natychmiast.\n"
           "\n"
           "Kody wyjścia:\n"
           "  0  eksport bez problemów\n"
           "  1  niektórych plików nie wysłano albo nie znaleziono\n"
           "  2  błędne wywołanie albo eksport się nie zaczął (brak ustawień, brak\n"
           "     terminala do pytania bez --yes, pliki z ofertami o tej samej nazwie)\n"
           "  3  brak połączenia z serwerem (nie odpowiada, nie istnieje, brak sieci)\n"
           "  4  eksport anulowany (sygnał albo odpowiedź inna niż „t”)\n"
           "  5  nie usunięto z serwera zdjęć, których zniknęło naraz bardzo wiele\n"
           "     (zgoda: --allow-mass-delete)\n"
           "  6  eksport wykonuje już inna kopia programu (spróbuj później)\n"
           "  7  nie udało się nawiązać bezpiecznego połączenia z serwerem\n"
           "  8  serwer odrzucił login albo hasło: popraw je („Opcje” albo --configure)\n"
           "  9  nie wysłano pliku z ofertami, bo jest pusty, uszkodzony albo dużo\n"
           "     mniejszy niż ostatnio wysłany (zgoda: --allow-offers-shrink); na\n"
           "     serwerze został poprzedni\n";
}

std::string VersionText() {
    return "ovr-eksport (OVR Eksport) " OVR_VERSION
           "\n"
           "Wydawca: portal OVR\n"
           "Wszelkie prawa zastrzeżone.\n";
}

// Adds the program's name and the closing newline itself, so `error` comes without either.
// RunCommandLine() also uses it for a missing terminal, which the parser cannot detect.
std::string UsageErrorText(const std::string& error) {
    return "ovr-eksport: " + error + "\nWięcej informacji: „ovr-eksport --help”.\n";
}
