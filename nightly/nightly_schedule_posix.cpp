// systemd's user manager starts ovr-eksport-nightly.service from ovr-eksport-nightly.timer. The
// window keeps its choices where an administrator would put them by hand: the offers file in
// ~/.config/ovr-eksport/nightly.env (which the service reads), the hour in a drop-in of the
// timer, and the run on or off as the timer's enablement. A manager that does not run cannot
// be told anything; OVR_EKSPORT_SYSTEMD=offline changes the unit files alone, as systemctl
// does for a user manager that is not running (a machine being prepared, the tests).
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "nightly/nightly_schedule.h"
#include "platform/run_program.h"
#include "store/data_file.h"

namespace {

constexpr const char* kTimer = "ovr-eksport-nightly.timer";
constexpr const char* kOffersVariable = "OVR_EKSPORT_OFFERS=";
constexpr const char* kWrittenBy =
    "# Ustawione w oknie \"Eksport automatyczny\" programu OVR Eksport.\n";
// Shell characters systemd's environment files take after a backslash inside double quotes.
constexpr const char* kEscaped = "\"\\`$";

std::string Getenv(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string ConfigHome() {
    const std::string config = Getenv("XDG_CONFIG_HOME");
    if (!config.empty() && config.front() == '/') return config;
    return Getenv("HOME") + "/.config";
}

std::string EnvFilePath() { return ConfigHome() + "/ovr-eksport/nightly.env"; }
std::string DropInPath() {
    return ConfigHome() + "/systemd/user/" + kTimer + ".d/ovr-eksport.conf";
}

bool Offline() { return Getenv("OVR_EKSPORT_SYSTEMD") == "offline"; }

ProgramRun Systemctl(std::vector<std::string> args) {
    args.insert(args.begin(), {"systemctl", "--user"});
    return RunProgram(args);
}

std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? "brak odpowiedzi" : line;
}

constexpr const char* kAskTheAdministrator =
    " Poproś administratora tego komputera (albo dostawcę programu) o ustawienie nocnego eksportu.";

// Why the user manager cannot take the timer, in an office's words; empty when it can.
std::string Unavailable() {
    if (!Offline()) {
        const ProgramRun state = Systemctl({"is-system-running"});
        if (!state.started)
            return std::string(
                       "Ten komputer nie potrafi sam uruchamiać eksportu co noc (nie ma "
                       "na nim systemd).") +
                   kAskTheAdministrator;
        const std::string line = FirstLine(state.output);
        if (line != "running" && line != "degraded" && line != "starting" && line != "initializing")
            return "Ten komputer nie może sam uruchamiać eksportu co noc: usługi systemowe tego "
                   "użytkownika nie działają (" +
                   line + ")." + kAskTheAdministrator;
    }
    const ProgramRun unit = Systemctl({"is-enabled", kTimer});
    if (!unit.started || unit.output.find("No such file") != std::string::npos ||
        unit.output.find("does not exist") != std::string::npos)
        return std::string(
                   "Ten komputer nie może sam uruchamiać eksportu co noc: program nie "
                   "został zainstalowany z pakietu ovr-eksport (brak ") +
               kTimer + ")." + kAskTheAdministrator;
    return {};
}

std::string UserName() {
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_name) return user->pw_name;
    return Getenv("USER");
}

// The value of a line of an environment file, as systemd reads it.
std::string EnvValue(const std::string& raw) {
    std::string value;
    if (raw.empty()) return value;
    if (raw.front() == '\'') return raw.substr(1, raw.find('\'', 1) - 1);
    if (raw.front() != '"') {
        value = raw;
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        return value;
    }
    for (std::size_t i = 1; i < raw.size() && raw[i] != '"'; ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size() &&
            std::string_view(kEscaped).find(raw[i + 1]) != std::string_view::npos)
            ++i;
        value += raw[i];
    }
    return value;
}

std::string EnvLine(const std::string& path) {
    std::string line = std::string(kOffersVariable) + '"';
    for (char c : path) {
        if (std::string_view(kEscaped).find(c) != std::string_view::npos) line += '\\';
        line += c;
    }
    return line + "\"\n";
}

std::optional<std::string> ReadText(const std::string& path) {
    return ReadWholeFile(path, 64 * 1024);
}

// The last value a file gives `key` at the start of a line.
std::optional<std::string> LastValue(const std::string& text, const std::string& key) {
    std::optional<std::string> value;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.starts_with(key)) value = line.substr(key.size());
        at = end + 1;
    }
    return value;
}

// A file's content to put back, or its absence.
struct Saved {
    std::string path;
    std::optional<std::string> content;
};

bool Restore(const Saved& saved) {
    std::error_code error;
    if (!saved.content) return std::filesystem::remove(saved.path, error) || !error;
    return WriteFileAtomically(saved.path, *saved.content, 0644);
}

bool Write(const std::string& path, const std::string& content) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    return WriteFileAtomically(path, content, 0644);
}

// The timer on or off. A running manager starts or stops it at once; a timer already on is
// restarted, so that a new hour counts from now.
std::vector<std::vector<std::string>> SwitchSteps(bool on) {
    if (Offline()) return {{on ? "enable" : "disable", kTimer}};
    if (on) return {{"enable", kTimer}, {"restart", kTimer}};
    return {{"disable", "--now", kTimer}};
}

}  // namespace

NightlySchedule ReadNightlySchedule() {
    NightlySchedule schedule;
    schedule.unavailable = Unavailable();
    NightlyPlan& plan = schedule.plan;
    // The service's own default, when the office never named a file.
    plan.offersFile = Getenv("HOME") + "/oferty/oferty.xml";
    if (const auto env = ReadText(EnvFilePath()))
        if (const auto value = LastValue(*env, kOffersVariable)) {
            plan.offersFile = EnvValue(*value);
            schedule.offersNamed = true;
        }
    if (const auto dropIn = ReadText(DropInPath()))
        if (const auto calendar = LastValue(*dropIn, "OnCalendar=*-*-* "))
            if (const auto hour = ParseNightlyHour(calendar->substr(0, 5))) {
                plan.hour = hour->first;
                plan.minute = hour->second;
            }
    if (schedule.unavailable.empty())
        plan.enabled = FirstLine(Systemctl({"is-enabled", kTimer}).output) == "enabled";
    return schedule;
}

std::string WriteNightlySchedule(const NightlyPlan& plan) {
    if (std::string why = NightlyPlanProblem(plan); !why.empty()) return why;
    if (plan.enabled && plan.offersFile.empty()) return "Wybierz plik z ofertami.";
    if (std::string why = Unavailable(); !why.empty()) return why;

    const std::vector<Saved> saved = {{EnvFilePath(), ReadText(EnvFilePath())},
                                      {DropInPath(), ReadText(DropInPath())}};
    const bool wasEnabled = FirstLine(Systemctl({"is-enabled", kTimer}).output) == "enabled";
    // Everything back as it was: the files, and the timer on or off as it was.
    auto undo = [&](const std::string& why) {
        for (const Saved& s : saved) Restore(s);
        if (!Offline()) Systemctl({"daemon-reload"});
        for (const std::vector<std::string>& step : SwitchSteps(wasEnabled)) Systemctl(step);
        return why;
    };
    if (!plan.offersFile.empty() &&
        !Write(EnvFilePath(), std::string(kWrittenBy) + EnvLine(plan.offersFile)))
        return undo("Nie udało się zapisać pliku " + EnvFilePath() + ".");
    // The packaged hour first cleared, so that the timer keeps one.
    if (!Write(DropInPath(), std::string(kWrittenBy) + "[Timer]\nOnCalendar=\nOnCalendar=*-*-* " +
                                 NightlyHourText(plan) + ":00\n"))
        return undo("Nie udało się zapisać pliku " + DropInPath() + ".");

    if (!Offline()) {
        const ProgramRun reload = Systemctl({"daemon-reload"});
        if (reload.code != 0)
            return undo("Nie udało się wczytać nowych ustawień (systemctl --user daemon-reload: " +
                        FirstLine(reload.output) + ").");
    }
    for (const std::vector<std::string>& step : SwitchSteps(plan.enabled)) {
        const ProgramRun run = Systemctl(step);
        if (run.code != 0)
            return undo("Nie udało się " + std::string(plan.enabled ? "włączyć" : "wyłączyć") +
                        " eksportu automatycznego (systemctl --user " + step.front() + ": " +
                        FirstLine(run.output) + ").");
    }
    return {};
}

std::string LetRunWithoutLogin() {
    // A user's manager stops at his logout unless he lingers; logind lets a user switch that on
    // for himself, unless the machine's policy says otherwise.
    const std::string user = UserName();
    const ProgramRun state = RunProgram({"loginctl", "show-user", user, "--property=Linger"});
    if (state.code == 0 && FirstLine(state.output) == "Linger=yes") return {};
    const ProgramRun run = RunProgram({"loginctl", "enable-linger", user});
    if (run.started && run.code == 0) return {};
    return "Eksport automatyczny jest włączony, ale ruszy tylko wtedy, gdy ktoś jest zalogowany "
           "na tym komputerze: po wylogowaniu system go nie uruchomi (" +
           (run.started ? "loginctl: " + FirstLine(run.output) : "brak polecenia loginctl") +
           ").\n\nAby eksport szedł co noc także bez zalogowania, poproś administratora "
           "komputera o wykonanie polecenia:\n  loginctl enable-linger " +
           user;
}
