#include "cli/cli_export.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/plural.h"
#include "base/utf8_path.h"
#include "base/visible_text.h"
#include "cli/command_line.h"
#include "cli/configure.h"
#include "cli/console_status.h"
#include "cli/progress_line.h"
#include "export/byte_count.h"
#include "export/closing_report.h"
#include "export/export_run.h"
#include "export/export_state.h"
#include "export/offers_phase.h"
#include "export/run_journal.h"
#include "net/inet.h"
#include "platform/regular_file.h"
#include "platform/stop_requests.h"
#include "platform/terminal.h"
#include "settings/export_settings.h"
#include "settings/settings_file.h"
#include "start/start_up.h"
#include "store/data_file.h"
#include "store/data_folder_path.h"

namespace {

constexpr auto kTick = std::chrono::milliseconds(100);

constexpr uint32_t kConnectionErrors = ErrConnect | ErrBadUser | ErrBadPassword | ErrLogin;

// Written from the signal handler: both must be lock-free to be safe there.
std::atomic<int> g_stopSignals{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnStopRequest() {
    if (g_stopSignals.fetch_add(1, std::memory_order_relaxed) > 0) {
        // The second request: the user will not wait for the cancel to finish.
        WriteAll(kStandardError, "\n");
        EndProcessNow(kExitCancelled);
    }
    CancelRequested.store(1, std::memory_order_relaxed);
}

void Say(std::string_view text) { WriteAll(kStandardError, text); }

// --verbose: the conversation with the server, a whole line at a time (the connections of the
// photos speak from threads of their own).
void TraceToStandardError(const std::string& line) { Say("ftp: " + VisibleText(line) + "\n"); }

// The files as absolute paths: start-up makes the data folder the current directory.
std::vector<std::string> AbsolutePaths(const std::vector<std::string>& files) {
    std::vector<std::string> out;
    for (const std::string& f : files) {
        std::error_code ec;
        std::filesystem::path p = std::filesystem::absolute(PathFromUtf8(f), ec);
        out.push_back(ec ? f : Utf8FromPath(p));
    }
    return out;
}

// Why the settings could not be loaded, naming the file in the data folder this run uses: a
// file that is missing calls for --configure (or the window's options), one that is there but
// cannot be read for its access rights or its kind.
std::string NoSettingsText() {
    const std::string path = DataFilePath(kSettingsFileName);
    if (KindOf(path) == FileKind::kMissing)
        return "ovr-eksport: brak ustawień programu (ovre.cfg w " + DataFolder() +
               ").\nUstaw je poleceniem: ovr-eksport --configure (albo w oknie programu, "
               "przyciskiem „Opcje”).\n";
    std::string why = RegularFileProblem(path);
    if (why.empty()) why = "nie da się go odczytać";
    return "ovr-eksport: nie udało się odczytać ustawień programu (" + path + ": " + why + ").\n";
}

// The same in a few words, for the journal.
std::string NoSettingsReason() {
    const std::string path = DataFilePath(kSettingsFileName);
    if (KindOf(path) == FileKind::kMissing) return "brak ustawień programu (" + path + ")";
    return "nie udało się odczytać ustawień programu (" + path + ")";
}

// What to do about a secure connection that failed.
std::string InsecureAdvice(const ExportResult& r) {
    std::string text = "Nie wysłano niczego: " + VisibleText(r.securityProblem) + ".\n";
    if (!r.presentedFingerprint.empty())
        text += "Odcisk SHA-256 certyfikatu serwera: " + r.presentedFingerprint +
                "\nJeśli to na pewno certyfikat serwera portalu (zapytaj jego administratora), "
                "uruchom eksport raz z opcją\n  --trust-certificate " +
                r.presentedFingerprint + "\n";
    return text;
}

// Prints what an export would do now; changes nothing anywhere.
int DryRun(const ExportRequest& request, const CommandLine& command) {
    const bool allowMassDelete = command.allowMassDelete;
    ExportPreview p = PreviewExport(request);
    // Without its option the real run holds a much smaller offers file back: it does not count.
    if (!command.allowOffersShrink)
        for (const std::string& path : p.offersShrunk) {
            std::erase(p.offers, path);
            --p.fileCount;
            p.byteCount -= static_cast<uint32_t>(OffersFileLength(path).value_or(0));
        }
    std::string out = DueFilesText(static_cast<uint64_t>(p.fileCount), p.byteCount) +
                      (p.fileCount ? ":\n" : "\n");
    for (const std::string& path : p.photos) out += "  " + VisibleText(path) + "\n";
    for (const std::string& path : p.offers) out += "  " + VisibleText(path) + "\n";
    for (const std::string& path : p.missing)
        out +=
            "Nie znaleziono pliku " + VisibleText(path) + " (" + RegularFileProblem(path) + ")\n";
    for (const std::string& path : p.offersBroken)
        out += "Plik z ofertami " + VisibleText(path) +
               " nie zostanie wysłany (pusty albo uszkodzony)\n";
    for (const std::string& path : p.offersShrunk)
        out +=
            "Plik z ofertami " + VisibleText(path) + " jest dużo mniejszy niż ostatnio wysłany" +
            (command.allowOffersShrink ? " (zostanie wysłany: --allow-offers-shrink)\n"
                                       : ": eksport go nie wyśle (zgoda: --allow-offers-shrink)\n");
    for (const std::string& name : p.offersAside)
        out += "Na serwerze brak pliku " + VisibleText(name) + ", a jest " + VisibleText(name) +
               ".old z przerwanego "
               "eksportu: eksport przywróci go przed wysłaniem czegokolwiek\n";
    if (request.serverCheck && !p.serverChecked)
        out += "Nie udało się odczytać listy plików na serwerze: porównanie pominięte.\n";
    if (!p.resend.empty()) {
        out += "Wśród nich zdjęcia, których brak na serwerze (albo mają tam inny rozmiar):\n";
        for (const std::string& name : p.resend) out += "  " + VisibleText(name) + "\n";
    }
    if (!p.adopted.empty())
        out += "Zdjęcia, które serwer już ma (eksport zapisze je jako wysłane, nie wysyłając): " +
               std::to_string(p.adopted.size()) + "\n";
    if (!p.leftovers.empty()) {
        out += "Zdjęcia na serwerze bez odpowiednika w katalogu (nie zostaną usunięte):\n";
        for (const std::string& name : p.leftovers) out += "  " + VisibleText(name) + "\n";
    }
    if (!p.deletions.empty()) {
        out +=
            "Do usunięcia z serwera " + Counted(p.deletions.size(), "zdjęcie", "zdjęcia", "zdjęć");
        if (p.massDeletion && !allowMassDelete)
            out += " (tyle naraz eksport usunie tylko z --allow-mass-delete; bez niej nic)";
        out += ":\n";
        for (const std::string& name : p.deletions) out += "  " + VisibleText(name) + "\n";
    }
    if (!WriteAll(kStandardOutput, out)) return kExitUsage;
    const std::string report = ClosingReport(p.errors, p.refusedName, p.repeatedName);
    if (!report.empty()) Say(report + "\n");
    Say(FactsText(p.facts));
    // The code a real run would give: a refused login or an untrusted server says so here too.
    ExportResult result;
    result.errors = p.errors;
    result.securityProblem = p.securityProblem;
    result.presentedFingerprint = p.presentedFingerprint;
    // What the real run would hold back without its option.
    if (!p.offersShrunk.empty() && !command.allowOffersShrink) result.errors |= ErrOffersShrunk;
    const int code = ExitCodeOf(result, false);
    if (code == kExitInsecure) Say(InsecureAdvice(result));
    return code;
}

// What a run did, in one line.
std::string SummaryLine(const ExportResult& r) {
    std::string bytes = FormatByteCount(r.bytesSent);
    bytes.erase(0, bytes.find_first_not_of(' '));
    const std::size_t sent = r.photosSent.size() + r.offersSent.size();
    const std::size_t failed =
        r.photosRefused.size() + r.photosCutOff.size() + r.offersFailed.size();
    if (sent == 0 && failed == 0 && r.deleted.empty() && r.deletionsKept.empty() && r.errors == 0 &&
        !r.cancelled)
        return "Podsumowanie: nie było nic do wysłania ani do usunięcia.";
    std::string line = "Podsumowanie: wysłano plików " + std::to_string(sent) + " (zdjęcia " +
                       std::to_string(r.photosSent.size()) + ", z ofertami " +
                       std::to_string(r.offersSent.size()) + ", " + bytes + "), nie wysłano " +
                       std::to_string(failed) + ", usunięto z serwera " +
                       std::to_string(r.deleted.size());
    if (r.deletionsHeldBack > 0)
        line += ", wstrzymano usunięcie " + std::to_string(r.deletionsHeldBack);
    const auto seconds = static_cast<uint64_t>(std::max<std::time_t>(0, r.endTime - r.startTime));
    return line + "; czas " + DurationText(seconds) + ".";
}

int Export(ExportRequest request, const CommandLine& command) {
    ConsoleStatus::Options options;
    options.quiet = command.quiet;
    options.yes = command.yes;
    options.allowMassDelete = command.allowMassDelete;
    options.allowOffersShrink = command.allowOffersShrink;
    // The conversation goes line by line, so no line is redrawn in place under it.
    options.live = !command.quiet && !command.verbose && IsTerminal(kStandardError);
    ConsoleStatus console(options);
    request.confirm = [&console](const std::string& text) { return console.Confirm(text); };
    request.confirmMassDeletion = [&console](const std::string& text) {
        return console.ConfirmMassDeletion(text);
    };
    request.confirmOffersShrink = [&console](const std::string& text) {
        return console.ConfirmOffersShrink(text);
    };

    // The run goes on this thread. On a terminal a second one redraws the live line meanwhile,
    // so that the rate and the time left move also while a file hangs.
    std::mutex mutex;
    std::condition_variable stop;
    bool ended = false;
    std::thread painter;
    if (options.live) {
        painter = std::thread([&] {
            std::unique_lock<std::mutex> lock(mutex);
            while (!stop.wait_for(lock, kTick, [&] { return ended; })) {
                lock.unlock();
                console.Tick();
                lock.lock();
            }
        });
    }
    WatchStopRequests(OnStopRequest);
    if (command.verbose) InternetSetTrace(&TraceToStandardError);
    request.connectRetries = command.retries;
    request.retryDelaySeconds = command.retryDelaySeconds;
    ExportResult result = RunExport(request, console);
    // Another copy exporting from the same data folder: tried again later, as a failed
    // connection is.
    for (int retry = 0; !result.started && result.lockProblem.empty() &&
                        result.offersNameClash.empty() && retry < command.retries && !Cancelled();
         ++retry) {
        console.Note("Eksport wykonuje inna kopia programu; ponowna próba za " +
                     DurationText(static_cast<uint64_t>(command.retryDelaySeconds)) + ".");
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::seconds(command.retryDelaySeconds);
        while (!Cancelled() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!Cancelled()) result = RunExport(request, console);
    }
    // A stop request while waiting for the other copy is a cancel like any other.
    if (!result.started && Cancelled()) result.cancelled = true;
    InternetSetTrace(nullptr);
    if (painter.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
        }
        stop.notify_one();
        painter.join();
    }
    StopWatchingStopRequests();

    const int code = ExitCodeOf(result, console.Declined());
    if (console.Declined()) Say("Eksport się nie zaczął: odpowiedź inna niż „t”.\n");
    if (!command.quiet && result.started && result.confirmed) Say(SummaryLine(result) + "\n");
    // Quiet or not, a run with a problem says what it was: under cron that is the mail.
    const std::string report = EndOfRunReport(result);
    if (!report.empty()) Say(report + "\n");
    // After the report's own lines, what they stand for here: the paths, hosts and causes.
    Say(FactsText(result.facts));
    if (code == kExitInsecure) Say(InsecureAdvice(result));
    if (!result.journalProblem.empty())
        Say("Uwaga: " + result.journalProblem + "; ten eksport nie został w nim zapisany.\n");
    if (code == kExitDeletionsHeld)
        Say("Nie usunięto z serwera " +
            Counted(static_cast<uint64_t>(result.deletionsHeldBack), "zdjęcia", "zdjęć", "zdjęć") +
            ", których zniknęło naraz bardzo wiele; sprawdź katalog ze zdjęciami albo "
            "uruchom eksport z --allow-mass-delete.\n");
    return code;
}

}  // namespace

int ExitCodeOf(const ExportResult& result, bool declined) {
    if (result.cancelled || declined) return kExitCancelled;
    if (!result.started) return kExitBusy;
    if (result.errors & ErrInsecure) return kExitInsecure;
    // Trying again cannot help, and repeated refusals may lock the agency's account.
    if (result.errors & (ErrBadUser | ErrBadPassword)) return kExitLoginRefused;
    if (result.errors & kConnectionErrors) return kExitNoConnection;
    // The portal kept its copy of the agency's offers: nothing another try could mend.
    if (result.errors & (ErrOffersBroken | ErrOffersShrunk)) return kExitOffersHeld;
    if (result.errors) return kExitNotAllSent;
    // Nothing failed, yet photos that vanished stay on the server: someone must look.
    return result.deletionsHeldBack > 0 ? kExitDeletionsHeld : kExitOk;
}

int RunCommandLine(const std::vector<std::string>& args) {
    const CommandLine command = ParseCommandLine(args);
    switch (command.action) {
        case CommandLine::Action::kHelp:
            return WriteAll(kStandardOutput, HelpText()) ? kExitOk : kExitUsage;
        case CommandLine::Action::kVersion:
            return WriteAll(kStandardOutput, VersionText()) ? kExitOk : kExitUsage;
        case CommandLine::Action::kError:
            Say(UsageErrorText(command.error));
            return kExitUsage;
        case CommandLine::Action::kConfigure:
        case CommandLine::Action::kShowSettings:
            ChooseProgramDataFolder(command.action == CommandLine::Action::kShowSettings);
            return command.action == CommandLine::Action::kConfigure ? Configure(command)
                                                                     : ShowSettings();
        case CommandLine::Action::kExport:
            break;
    }
    // Before anything is looked at: a run that cannot ask must change nothing.
    if (!command.dryRun && !command.yes &&
        !(IsTerminal(kStandardInput) && IsTerminal(kStandardError))) {
        Say(
            UsageErrorText("bez terminala nie można zapytać o zgodę na wysłanie; "
                           "w skryptach i w cronie dodaj --yes"));
        return kExitUsage;
    }
    const std::vector<std::string> offers = AbsolutePaths(command.files);
    if (const std::string clash = OffersNameClash(offers); !clash.empty()) {
        Say(OffersNameClashText(clash) + "\n");
        return kExitUsage;
    }
    // A broken pipe on the output must not end a run halfway through a file.
    KeepRunningOnBrokenPipes();

    // A dry run changes nothing: not even a missing data folder is created.
    ChooseProgramDataFolder(command.dryRun);
    ExportRequest request;
    request.face = kCommandLineFace;
    ExportSettings& settings = request.settings;
    SetDefaults(settings);
    request.offers = offers;
    request.photoConnections =
        command.connections > 0 ? command.connections : DefaultPhotoConnections();
    // Never asked here: a certificate is trusted only when named on the command line.
    request.trustedFingerprint = command.trustedFingerprint;
    if (!LoadSettings(settings)) {
        Say(NoSettingsText());
        // The history lists the night that could not run, and why.
        if (!command.dryRun) {
            ExportResult notRun;
            notRun.started = false;
            notRun.settingsProblem = NoSettingsReason();
            notRun.startTime = notRun.endTime = std::time(nullptr);
            WriteJournal(notRun, request.face, false);
        }
        return kExitUsage;
    }
    request.serverCheck = command.serverCheck;
    if (!InternetGlobalInit()) {
        Say("ovr-eksport: nie udało się przygotować połączeń sieciowych.\n");
        return kExitNoConnection;
    }
    const int code =
        command.dryRun ? DryRun(request, command) : Export(std::move(request), command);
    InternetGlobalCleanup();
    return code;
}
