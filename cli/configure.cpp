#include "cli/configure.h"

#include <filesystem>
#include <functional>
#include <string>

#include "base/utf8_path.h"
#include "base/visible_text.h"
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
    Say(question + (current.empty() ? "" : " [" + VisibleText(current) + "]") + ": ");
    std::optional<std::string> answer = ReadLine(kStandardInput);
    if (!answer) return std::nullopt;
    return answer->empty() ? current : *answer;
}

// Asks until `problem` finds nothing wrong with the answer, saying what was wrong each time.
std::optional<std::string> AskChecked(
    const std::string& question, const std::string& current,
    const std::function<std::string(const std::string&)>& problem) {
    for (;;) {
        std::optional<std::string> answer = Ask(question, current);
        if (!answer) return std::nullopt;
        const std::string why = problem(*answer);
        if (why.empty()) return answer;
        Say(why + "\n");
    }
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

// What keeps a photo folder as typed from being used; empty when nothing does.
std::string FolderProblem(const std::string& folder) {
    if (std::string why = TooLongProblem(folder, FieldName::kPhotoFolder); !why.empty()) return why;
    std::error_code ec;
    if (!std::filesystem::is_directory(PathFromUtf8(folder), ec))
        return std::string(kBadPhotoFolderText) + " (" + folder + ": nie ma takiego katalogu)";
    return {};
}

std::string LoginWhy(const std::string& login) {
    if (std::string why = TooLongProblem(login, FieldName::kLogin); !why.empty()) return why;
    const char* problem = LoginProblem(login);
    return problem ? problem : "";
}

std::string ServerWhy(const std::string& server) {
    if (std::string why = TooLongProblem(server, FieldName::kServer); !why.empty()) return why;
    return ServerProblem(server);
}

// The photo folder and its subfolders, asked again until the pair may be used; a whole drive
// is asked about as the dialog asks. False when the input ended.
bool AskFolder(SettingsChange& change, const ExportSettings& s, bool* wholeDrive) {
    std::string folder(TextOf(s.photoFolder));
    bool subfolders = s.searchSubfolders != 0;
    for (;;) {
        const std::optional<std::string> text =
            AskChecked("Katalog ze zdjęciami", folder, FolderProblem);
        if (!text) return false;
        folder = *text;
        const std::optional<bool> yes = AskYesNo("Przeszukiwać także podkatalogi?", subfolders);
        if (!yes) return false;
        subfolders = *yes;
        ExportSettings judged = s;
        SetTextField(judged.photoFolder, folder);
        judged.searchSubfolders = subfolders ? 1 : 0;
        const PhotoFolderVerdict verdict = JudgePhotoFolder(judged);
        if (verdict == PhotoFolderVerdict::kRefused) {
            Say(std::string(kBadPhotoFolderText) + "\n");
            continue;
        }
        if (verdict == PhotoFolderVerdict::kAsk) {
            const std::optional<bool> sure = AskYesNo(kWholeDriveQuestion, false);
            if (!sure) return false;
            if (!*sure) continue;
            *wholeDrive = true;
        }
        change.photoFolder = folder;
        change.searchSubfolders = subfolders;
        return true;
    }
}

// The fields a terminal session asks for, one by one, each showing what stands now and each
// checked as soon as it is given.
bool AskAll(SettingsChange& change, const ExportSettings& s, bool* wholeDrive) {
    if (!AskFolder(change, s, wholeDrive)) return false;
    std::optional<std::string> text = AskChecked("Login", std::string(TextOf(s.login)), LoginWhy);
    if (!text) return false;
    change.login = *text;
    std::optional<bool> yes;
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

// The password typed twice without echo, asked again while it cannot be used; Enter keeps the
// one set, where one is. Nothing when the input ends or the tries run out.
std::optional<std::string> AskPassword(const std::string& current) {
    const std::string prompt = current.empty() ? "Hasło: " : "Hasło (Enter: bez zmiany): ";
    for (int tries = 0; tries < 3; ++tries) {
        const std::optional<std::string> password =
            AskWithoutEcho(kStandardInput, kStandardError, prompt);
        if (!password) return std::nullopt;
        if (password->empty() && !current.empty()) return current;
        std::string why = TooLongProblem(*password, FieldName::kPassword);
        if (why.empty()) {
            const std::optional<std::string> again =
                AskWithoutEcho(kStandardInput, kStandardError, "Powtórz hasło: ");
            if (!again) return std::nullopt;
            if (const char* problem = PasswordProblem(*password, *again)) why = problem;
        }
        if (why.empty()) return password;
        Say(why + "\n");
    }
    return std::nullopt;
}

}  // namespace

int Configure(const CommandLine& command) {
    ExportSettings s;
    SetDefaults(s);
    const bool existed = LoadSettings(s);
    const ExportSettings loaded = s;
    SettingsChange change = command.settings;
    const bool interactive = !change.Any();
    bool wholeDrive = false;  // a whole drive as the photo folder, confirmed on the terminal
    if (interactive) {
        if (!IsTerminal(kStandardInput) || !IsTerminal(kStandardError))
            return Refuse(
                "bez terminala podaj ustawienia opcjami (--login, --password-stdin, "
                "--photo-folder...; zob. --help)");
        if (!AskAll(change, s, &wholeDrive)) return Refuse("ustawienia nie zostały zmienione");
    }

    // Every value is checked before anything is written: a refusal leaves the file as it was.
    if (change.photoFolder) {
        if (std::string why = FolderProblem(*change.photoFolder); !why.empty()) return Refuse(why);
        SetTextField(s.photoFolder, *change.photoFolder);
    }
    if (change.searchSubfolders) s.searchSubfolders = *change.searchSubfolders ? 1 : 0;
    if (change.server) {
        if (std::string why = ServerWhy(*change.server); !why.empty()) return Refuse(why);
        SetTextField(s.server, *change.server);
    }
    if (change.login) {
        if (std::string why = LoginWhy(*change.login); !why.empty()) return Refuse(why);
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
            if (command.yes || wholeDrive) break;
            return Refuse(question.substr(0, question.rfind('\n')) + " (zgoda: --yes)");
        }
    }

    // The password: typed twice without echo, or one line of standard input (typed without
    // echo where that is a terminal). Never from the command line or the environment, where
    // other users and the logs see it.
    if (interactive) {
        const std::optional<std::string> password = AskPassword(std::string(TextOf(s.password)));
        if (!password) return Refuse("ustawienia nie zostały zmienione");
        SetTextField(s.password, *password);
    } else if (change.passwordStdin) {
        const std::optional<std::string> password =
            IsTerminal(kStandardInput) ? AskWithoutEcho(kStandardInput, kStandardError, "Hasło: ")
                                       : ReadLine(kStandardInput);
        if (!password) return Refuse("brak hasła na wejściu");
        if (std::string why = TooLongProblem(*password, FieldName::kPassword); !why.empty())
            return Refuse(why);
        if (const char* problem = PasswordProblem(*password, *password)) return Refuse(problem);
        SetTextField(s.password, *password);
    } else if (!existed) {
        return Refuse("pierwsze ustawienia wymagają hasła (--password-stdin)");
    }

    std::string why;
    // Only what was changed here: the window may have saved other fields meanwhile.
    if (!UpdateSettings(s, ChangedSettingsFields(loaded, s), &why))
        return Refuse("nie udało się zapisać ustawień: " + why);
    if (!command.quiet)
        Say("Zapisano ustawienia (" + VisibleText(DataFilePath(kSettingsFileName)) + ").\n");
    return kExitOk;
}

std::string SettingsText(const ExportSettings& s) {
    auto yesNo = [](bool b) { return std::string(b ? "tak" : "nie"); };
    std::string text;
    // Whatever bytes the file holds, none reaches the terminal raw.
    text += "Katalog ze zdjęciami:         " + VisibleText(TextOf(s.photoFolder)) + "\n";
    text += "Przeszukuj także podkatalogi: " + yesNo(s.searchSubfolders) + "\n";
    text += "Serwer:                       " + VisibleText(TextOf(s.server)) + "\n";
    text += "Login:                        " + VisibleText(TextOf(s.login)) + "\n";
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
