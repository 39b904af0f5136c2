// Windows: a task of the Task Scheduler, "OVR Eksport", made from an XML definition (a daily
// trigger at the hour, up to 30 minutes later, a missed night made up as soon as the computer
// allows, the program with the export's options and the offers file). The window's choices
// are also kept in the user's application data folder, so that the hour and the file come back
// when the task is switched off and on again.
#include <shlobj.h>

#include <cstdio>
#include <optional>

#include "nightly/nightly_schedule.h"
#include "platform/atomic_write.h"
#include "platform/regular_file.h"
#include "platform/run_program.h"
#include "platform/win32_text.h"

namespace {

constexpr const char* kTaskName = "OVR Eksport";

std::string PlanFile() {
    wchar_t path[MAX_PATH] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, path, CSIDL_APPDATA, TRUE)) return {};
    return Utf8(path) + "\\ovr-eksport-nocny.txt";
}

std::string OwnProgram() {
    wchar_t path[32768] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, path, 32768);
    return Utf8(std::wstring_view(path, n));
}

std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The offers file as one argument of a command line (a path holds no quote on Windows).
std::string Argument(const std::string& path) {
    std::string quoted = "\"" + path;
    // A closing backslash would escape the closing quote.
    if (!quoted.empty() && quoted.back() == '\\') quoted += '\\';
    return quoted + "\"";
}

std::string TaskXml(const NightlyPlan& plan) {
    return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
           "<Task version=\"1.2\" "
           "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
           "  <RegistrationInfo><Description>Nocny eksport ofert do portalu OVR</Description>"
           "</RegistrationInfo>\n"
           "  <Triggers><CalendarTrigger><StartBoundary>2026-01-01T" +
           NightlyHourText(plan) + ":00</StartBoundary><Enabled>true</Enabled><RandomDelay>PT" +
           std::to_string(kNightlySpreadMinutes) +
           "M</RandomDelay><ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>"
           "</CalendarTrigger></Triggers>\n"
           "  <Settings><StartWhenAvailable>true</StartWhenAvailable>"
           "<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>"
           "<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>"
           "<MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>"
           "<ExecutionTimeLimit>PT3H</ExecutionTimeLimit></Settings>\n"
           "  <Actions><Exec><Command>" +
           XmlEscaped(OwnProgram()) + "</Command><Arguments>" +
           XmlEscaped("--export --yes --quiet --retries=3 --retry-delay=300 " +
                      Argument(plan.offersFile)) +
           "</Arguments></Exec></Actions>\n"
           "</Task>\n";
}

std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find_first_of("\r\n"));
    return line.empty() ? "brak odpowiedzi" : line;
}

bool TaskExists() { return RunProgram({"schtasks", "/Query", "/TN", kTaskName}).code == 0; }

}  // namespace

NightlySchedule ReadNightlySchedule() {
    NightlySchedule schedule;
    if (!RunProgram({"schtasks", "/?"}).started)
        schedule.unavailable = "Nie można użyć Harmonogramu zadań Windows (schtasks).";
    NightlyPlan& plan = schedule.plan;
    plan.offersFile = EnvironmentText(L"USERPROFILE") + "\\oferty\\oferty.xml";
    // "HH:MM\npath\n"
    RegularFile file;
    if (file.Open(PlanFile())) {
        std::string text(4096, '\0');
        const int64_t n = file.Read(text.data(), text.size());
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        const std::size_t end = text.find('\n');
        if (end != std::string::npos) {
            if (const auto hour = ParseNightlyHour(text.substr(0, end))) {
                plan.hour = hour->first;
                plan.minute = hour->second;
            }
            const std::string rest = text.substr(end + 1);
            const std::string path = rest.substr(0, rest.find('\n'));
            if (!path.empty()) {
                plan.offersFile = path;
                schedule.offersNamed = true;
            }
        }
    }
    if (schedule.unavailable.empty()) plan.enabled = TaskExists();
    return schedule;
}

std::string WriteNightlySchedule(const NightlyPlan& plan) {
    if (std::string why = NightlyPlanProblem(plan); !why.empty()) return why;
    if (plan.enabled && plan.offersFile.empty()) return "Wybierz plik z ofertami.";
    if (!WriteFileAtomically(PlanFile(), NightlyHourText(plan) + "\n" + plan.offersFile + "\n", 0))
        return "Nie udało się zapisać pliku " + PlanFile() + ".";
    if (!plan.enabled) {
        if (!TaskExists()) return {};
        const ProgramRun run = RunProgram({"schtasks", "/Delete", "/TN", kTaskName, "/F"});
        if (run.code != 0)
            return "Nie udało się wyłączyć eksportu automatycznego (schtasks: " +
                   FirstLine(run.output) + ").";
        return {};
    }
    // The definition goes to schtasks in UTF-16, as its XML says.
    const std::wstring xml = L"\xFEFF" + Utf16(TaskXml(plan));
    const std::string definition = EnvironmentText(L"TEMP") + "\\ovr-eksport-zadanie.xml";
    const std::string bytes(reinterpret_cast<const char*>(xml.data()),
                            xml.size() * sizeof(wchar_t));
    if (!WriteFileAtomically(definition, bytes, 0))
        return "Nie udało się zapisać pliku " + definition + ".";
    const ProgramRun run =
        RunProgram({"schtasks", "/Create", "/TN", kTaskName, "/XML", definition, "/F"});
    RemoveFile(definition);
    if (run.code != 0)
        return "Nie udało się włączyć eksportu automatycznego (schtasks: " + FirstLine(run.output) +
               ").";
    return {};
}

// The task runs in the user's logon session (one that runs without it would need his password,
// which the program never keeps); a locked screen is enough, so there is nothing to switch on.
std::string LetRunWithoutLogin() { return {}; }
