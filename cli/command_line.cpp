#include "cli/command_line.h"

#include <string>
#include <string_view>

#include "base/fingerprint.h"
#include "export/export_state.h"
#include "store/server_trust.h"

#ifndef OVR_VERSION
#define OVR_VERSION "1.0"
#endif

namespace {

enum class Option {
    kExport,
    kYes,
    kAllowMassDelete,
    kDryRun,
    kConnections,
    kTrustCertificate,
    kNoServerCheck,
    kQuiet,
    kVerbose,
    kHelp,
    kVersion,
};

struct OptionName {
    const char* longName;
    char shortName;  // 0: none
    Option option;
};

constexpr OptionName kOptions[] = {
    {"export", 0, Option::kExport},
    {"yes", 'y', Option::kYes},
    {"allow-mass-delete", 0, Option::kAllowMassDelete},
    {"dry-run", 'n', Option::kDryRun},
    {"connections", 0, Option::kConnections},
    {"trust-certificate", 0, Option::kTrustCertificate},
    {"no-server-check", 0, Option::kNoServerCheck},
    {"quiet", 'q', Option::kQuiet},
    {"verbose", 'v', Option::kVerbose},
    {"help", 'h', Option::kHelp},
    {"version", 'V', Option::kVersion},
};

// Qt's own options, which the window has always taken from its command line.
constexpr std::string_view kQtWindowOptions[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",   "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "reverse",       "session",  "style",
    "stylesheet",  "widgetcount",        "display",       "geometry", "qmljsdebugger",
};

std::string Quoted(std::string_view text) { return "„" + std::string(text) + "”"; }

CommandLine Error(std::string text) {
    CommandLine c;
    c.action = CommandLine::Action::kError;
    c.error = std::move(text);
    return c;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine c;
    bool exportGiven = false;
    const char* needsExport = nullptr;  // the first option that means nothing without --export
    bool optionsEnded = false;

    auto apply = [&](Option o, const char* name) -> bool {
        switch (o) {
            case Option::kHelp:
                c.action = CommandLine::Action::kHelp;
                return false;
            case Option::kVersion:
                c.action = CommandLine::Action::kVersion;
                return false;
            case Option::kExport:
                exportGiven = true;
                break;
            case Option::kDryRun:
                c.dryRun = true;
                break;
            case Option::kYes:
                c.yes = true;
                if (!needsExport) needsExport = name;
                break;
            case Option::kAllowMassDelete:
                c.allowMassDelete = true;
                if (!needsExport) needsExport = name;
                break;
            case Option::kConnections:
            case Option::kTrustCertificate:
                if (!needsExport) needsExport = name;
                break;
            case Option::kNoServerCheck:
                c.serverCheck = false;
                break;
            case Option::kQuiet:
                c.quiet = true;
                c.verbose = false;  // the later of the two wins
                break;
            case Option::kVerbose:
                c.verbose = true;
                c.quiet = false;
                break;
        }
        return true;
    };
    // The count of --connections: 1 up to the build's own.
    auto connections = [&](std::string_view text) -> bool {
        int n = 0;
        for (char ch : text) {
            if (ch < '0' || ch > '9' || n > 1000) return false;
            n = n * 10 + (ch - '0');
        }
        if (text.empty() || n < 1 || n > c.maxConnections) return false;
        c.connections = n;
        return true;
    };

    for (std::size_t at = 0; at < args.size(); ++at) {
        const std::string& arg = args[at];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (arg.empty()) return Error("pusta nazwa pliku z ofertami");
            c.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg[1] == '-') {
            std::string_view body = std::string_view(arg).substr(2);
            std::string_view name = body.substr(0, body.find('='));
            const OptionName* found = nullptr;
            int matches = 0;
            for (const OptionName& o : kOptions) {
                if (name == o.longName) {
                    found = &o;
                    matches = 1;
                    break;
                }
                if (std::string_view(o.longName).starts_with(name)) {
                    found = &o;
                    ++matches;
                }
            }
            if (matches == 0) return Error("nieznana opcja " + Quoted(arg));
            if (matches > 1) return Error("opcja " + Quoted(arg) + " jest niejednoznaczna");
            const std::string full = std::string("--") + found->longName;
            if (found->option == Option::kConnections ||
                found->option == Option::kTrustCertificate) {
                // --option=VALUE or --option VALUE
                const bool number = found->option == Option::kConnections;
                std::string_view value;
                if (name.size() != body.size()) {
                    value = body.substr(name.size() + 1);
                } else if (at + 1 < args.size()) {
                    value = args[++at];
                } else {
                    return Error("opcja " + Quoted(full) +
                                 (number ? " wymaga liczby" : " wymaga odcisku SHA-256"));
                }
                if (!number) {
                    c.trustedFingerprint = NormalFingerprint(std::string(value));
                    if (c.trustedFingerprint.empty())
                        return Error("opcja " + Quoted(full) +
                                     ": odcisk SHA-256 to 32 bajty szesnastkowo (AB:CD:...), nie " +
                                     Quoted(value));
                    apply(found->option, found->longName);
                    continue;
                }
                if (!connections(value))
                    return Error("opcja " + Quoted(full) + ": liczba od 1 do " +
                                 std::to_string(c.maxConnections) + ", nie " + Quoted(value));
                apply(found->option, found->longName);
                continue;
            }
            if (name.size() != body.size())
                return Error("opcja " + Quoted(full) + " nie przyjmuje argumentu");
            if (!apply(found->option, found->longName)) return c;
            continue;
        }
        for (std::size_t i = 1; i < arg.size(); ++i) {
            const OptionName* found = nullptr;
            for (const OptionName& o : kOptions)
                if (o.shortName == arg[i]) found = &o;
            if (!found) return Error("nieznana opcja " + Quoted(std::string("-") + arg[i]));
            if (!apply(found->option, found->longName)) return c;
        }
    }

    if (!exportGiven && !c.dryRun) {
        if (needsExport)
            return Error("opcja " + Quoted(std::string("--") + needsExport) +
                         " działa tylko z --export");
        if (!c.files.empty())
            return Error(Quoted(c.files.front()) + ": pliki z ofertami podaje się po --export");
        return Error("brak opcji --export");
    }
    c.action = CommandLine::Action::kExport;
    return c;
}

bool WantsCommandLine(int argc, const char* const* argv) {
    if (argc < 2) return false;
    std::string_view first = argv[1];
    if (first.size() < 2 || first[0] != '-') return true;
    first.remove_prefix(first[1] == '-' ? 2 : 1);
    first = first.substr(0, first.find('='));
    for (std::string_view qt : kQtWindowOptions)
        if (first == qt) return false;
    return true;
}

std::string HelpText() {
    return "Użycie: ovr-eksport\n"
           "   lub: ovr-eksport --export [OPCJA]... [PLIK]...\n"
           "Bez argumentów otwiera okno programu. Z opcją --export wykonuje jeden eksport\n"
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
           "  3  brak połączenia z serwerem albo odmowa logowania\n"
           "  4  eksport anulowany (sygnał albo odpowiedź inna niż „t”)\n"
           "  5  nie usunięto z serwera zdjęć, których zniknęło naraz bardzo wiele\n"
           "     (zgoda: --allow-mass-delete)\n"
           "  6  eksport wykonuje już inna kopia programu (spróbuj później)\n"
           "  7  nie udało się nawiązać bezpiecznego połączenia z serwerem\n";
}

std::string VersionText() {
    return "ovr-eksport (OVR Eksport) " OVR_VERSION
           "\n"
           "Wydawca: portal OVR\n"
           "Wszelkie prawa zastrzeżone.\n";
}

std::string UsageErrorText(const std::string& error) {
    return "ovr-eksport: " + error + "\nWięcej informacji: „ovr-eksport --help”.\n";
}
