#include "cli/configure.h"

#include <filesystem>
#include <string>

#include "base/utf8_path.h"
#include "cli/command_line.h"
#include "cli/console_status.h"
#include "platform/terminal.h"
#include "settings/settings_file.h"
#include "settings/settings_rules.h"
#include "settings/text_field.h"
#include "store/data_file.h"
#include "store/data_folder_path.h"

namespace {

void Say(const std::string& text) { WriteAll(kStandardError, text); }

int Refuse(const std::string& text) {
    Say("ovr-eksport: " + text + "\n");
    return kExitUsage;
}

// Asks `question` on the terminal; the answer, or `current` for an empty one (nothing at the
// end of the input).
std::optional<std::string> Ask(const std::string& question, const std::string& current) {
    Say(question + (current.empty() ? "" : " [" + current + "]") + ": ");
    std::optional<std::string> answer = ReadLine(kStandardInput);
    if (!answer) return std::nullopt;
    return answer->empty() ? current : *answer;
}

// A yes/no question: "t"/"tak"/"y"/"yes" or "n"/"nie"/"no", an empty answer keeping `current`.
std::optional<bool> AskYesNo(const std::string& question, bool current) {
    for (;;) {
        const std::optional<std::string> answer = Ask(question + " (t/n)", current ? "t" : "n");
        if (!answer) return std::nullopt;
        if (*answer == "t" || *answer == "tak" || *answer == "y" || *answer == "yes") return true;
        if (*answer == "n" || *answer == "nie" || *answer == "no") return false;
    }
}

// The fields a terminal session asks for, one by one, each showing what stands now.
bool AskAll(SettingsChange& change, const ExportSettings& s) {
    std::optional<std::string> text =
        Ask("Katalog ze zdjęciami", std::string(TextOf(s.photoFolder)));
    if (!text) return false;
    change.photoFolder = *text;
    std::optional<bool> yes = AskYesNo("Przeszukiwać także podkatalogi?", s.searchSubfolders != 0);
    if (!yes) return false;
    change.searchSubfolders = *yes;
    if (!(text = Ask("Login", std::string(TextOf(s.login))))) return false;
    change.login = *text;
    if (!(yes = AskYesNo("Używam wielu folderów ze zdjęciami?", s.multipleFolders != 0)))
        return false;
    change.multipleFolders = *yes;
    if (!(yes = AskYesNo("Wysyłać tylko nowsze niż wybrana liczba miesięcy?", s.onlyNewer != 0)))
        return false;
    if (*yes) {
        if (!(text = Ask("Ile miesięcy", std::to_string(s.newerMonths)))) return false;
        change.onlyNewerMonths = ParseNewerMonths(*text);
    } else {
        change.onlyNewerMonths = -1;
    }
    if (!*change.multipleFolders && *change.onlyNewerMonths < 0) {
        if (!(yes = AskYesNo("Nie kasować zdjęć z serwera?", s.keepServerPhotos != 0)))
            return false;
        change.keepServerPhotos = *yes;
    }
    return true;
}

// A field that does not fit: the dialog's edits would cut it; here it is refused.
bool Fits(const std::string& text, std::size_t limit, const char* what, std::string* why) {
    if (text.size() <= limit) return true;
    *why = std::string(what) + " jest za długi (najwyżej " + std::to_string(limit) + " bajtów)";
    return false;
}

}  // namespace

int Configure(const CommandLine& command) {
    ExportSettings s;
    SetDefaults(s);
    const bool existed = LoadSettings(s);
    SettingsChange change = command.settings;
    const bool interactive = !change.Any();
    if (interactive) {
        if (!IsTerminal(kStandardInput) || !IsTerminal(kStandardError))
            return Refuse(
                "bez terminala podaj ustawienia opcjami (--login, --password-stdin, "
                "--photo-folder...; zob. --help)");
        if (!AskAll(change, s)) return Refuse("ustawienia nie zostały zmienione");
    }

    std::string why;
    if (change.photoFolder) {
        if (!Fits(*change.photoFolder, kPhotoFolderReadLimit, "katalog ze zdjęciami", &why))
            return Refuse(why);
        std::error_code ec;
        if (!std::filesystem::is_directory(PathFromUtf8(*change.photoFolder), ec))
            return Refuse(std::string(kBadPhotoFolderText) + " (" + *change.photoFolder +
                          ": nie ma takiego katalogu)");
        SetTextField(s.photoFolder, *change.photoFolder);
    }
    if (change.searchSubfolders) s.searchSubfolders = *change.searchSubfolders ? 1 : 0;
    if (change.server) {
        if (!Fits(*change.server, kServerReadLimit, "adres serwera", &why)) return Refuse(why);
        SetTextField(s.server, *change.server);
    }
    if (change.login) {
        if (!Fits(*change.login, kAccountReadLimit, "login", &why)) return Refuse(why);
        SetTextField(s.login, *change.login);
    }
    if (change.multipleFolders) s.multipleFolders = *change.multipleFolders ? 1 : 0;
    if (change.onlyNewerMonths) {
        s.onlyNewer = *change.onlyNewerMonths >= 0 ? 1 : 0;
        s.newerMonths = static_cast<int8_t>(std::max(0, *change.onlyNewerMonths));
    }
    if (change.keepServerPhotos) {
        // The dialog keeps the box ticked, and out of reach, while either option is on.
        if (!*change.keepServerPhotos && (s.multipleFolders || s.onlyNewer))
            return Refuse(
                "zdjęć z serwera nie kasuje się przy kilku folderach ani przy „tylko nowsze "
                "niż” (--no-keep-server-photos nie działa z nimi)");
        s.keepServerPhotos = *change.keepServerPhotos ? 1 : 0;
    }
    ApplyOptionRules(s);

    switch (JudgePhotoFolder(s)) {
        case PhotoFolderVerdict::kFine:
            break;
        case PhotoFolderVerdict::kRefused:
            return Refuse(kBadPhotoFolderText);
        case PhotoFolderVerdict::kAsk: {
            const std::string question(kWholeDriveQuestion);
            if (command.yes) break;
            if (!interactive)
                return Refuse(question.substr(0, question.rfind('\n')) + " (zgoda: --yes)");
            const std::optional<bool> yes = AskYesNo(question, false);
            if (!yes || !*yes) return Refuse("ustawienia nie zostały zmienione");
            break;
        }
    }

    // The password: typed twice without echo, or one line of standard input. Never from the
    // command line or the environment, where other users and the logs see it.
    if (interactive || change.passwordStdin) {
        std::optional<std::string> password, again;
        if (interactive) {
            password =
                AskWithoutEcho(kStandardInput, kStandardError, "Hasło (Enter: bez zmiany): ");
            if (password && password->empty()) {
                password = again = std::string(TextOf(s.password));
            } else if (password) {
                again = AskWithoutEcho(kStandardInput, kStandardError, "Powtórz hasło: ");
            }
        } else {
            password = again = ReadLine(kStandardInput);
        }
        if (!password || !again) return Refuse("brak hasła na wejściu");
        if (!Fits(*password, kAccountReadLimit, "hasło", &why)) return Refuse(why);
        if (const char* problem = PasswordProblem(*password, *again)) return Refuse(problem);
        SetTextField(s.password, *password);
    } else if (!existed) {
        return Refuse("pierwsze ustawienia wymagają hasła (--password-stdin)");
    }

    if (!SaveSettings(s, &why)) return Refuse("nie udało się zapisać ustawień: " + why);
    if (!command.quiet) Say("Zapisano ustawienia (" + DataFilePath(kSettingsFileName) + ").\n");
    return kExitOk;
}

std::string SettingsText(const ExportSettings& s) {
    auto yesNo = [](bool b) { return std::string(b ? "tak" : "nie"); };
    std::string text;
    text += "Katalog ze zdjęciami:         " + std::string(TextOf(s.photoFolder)) + "\n";
    text += "Przeszukuj także podkatalogi: " + yesNo(s.searchSubfolders) + "\n";
    text += "Serwer:                       " + std::string(TextOf(s.server)) + "\n";
    text += "Login:                        " + std::string(TextOf(s.login)) + "\n";
    text += "Hasło:                        " +
            std::string(TextOf(s.password).empty() ? "(brak)" : "(ustawione, nie pokazywane)") +
            "\n";
    text += "Nie kasuj zdjęć z serwera:    " + yesNo(s.keepServerPhotos) + "\n";
    text += "Wiele folderów ze zdjęciami:  " + yesNo(s.multipleFolders) + "\n";
    text += "Tylko nowsze niż:             " +
            (s.onlyNewer ? std::to_string(s.newerMonths) + " mies." : std::string("nie")) + "\n";
    return text;
}

int ShowSettings() {
    ExportSettings s;
    SetDefaults(s);
    if (!LoadSettings(s))
        return Refuse("brak ustawień programu (" + DataFilePath(kSettingsFileName) +
                      "); ustaw je: ovr-eksport --configure");
    return WriteAll(kStandardOutput, SettingsText(s)) ? kExitOk : kExitUsage;
}
