// The rules a settings record must keep, whichever face fills it in (the options dialog, or the
// command line's --configure): how much of each field is read, how the "newer than" months
// read, which options imply which, and what is refused, in the dialog's own words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/export_settings.h"

// How many bytes of each typed field are read (each field keeps room for more).
inline constexpr std::size_t kPhotoFolderReadLimit = 258;
inline constexpr std::size_t kServerReadLimit = 126;
inline constexpr std::size_t kAccountReadLimit = 62;  // login, password, its repetition

// The most months "Wysyłaj tylko nowsze niż" takes.
inline constexpr int kMaxNewerMonths = 127;

// The months of "Wysyłaj tylko nowsze niż" as typed: blanks around are dropped; anything but a
// whole number, and a negative one, is 0; more than kMaxNewerMonths is kMaxNewerMonths.
int8_t ParseNewerMonths(std::string_view text);

// Keeping the server's photos goes with several folders and with an age limit: either one sets
// it. The months mean nothing without the age limit.
void ApplyOptionRules(ExportSettings& settings);

// The photo folder: a drive root or nothing at all (fewer than 4 characters) is refused with
// subfolders searched, and asked about without; kFine otherwise.
enum class PhotoFolderVerdict { kFine, kRefused, kAsk };
PhotoFolderVerdict JudgePhotoFolder(const ExportSettings& settings);
inline constexpr const char* kBadPhotoFolderText = "Niepoprawny katalog ze zdjęciami!";
inline constexpr const char* kWholeDriveQuestion =
    "Wybranie całego dysku jako katalogu\nmoże spowodować niestabilność programu!\n"
    "Czy to na pewno dobry wybór?";

// The password and its repetition: nothing when they pass, else the dialog's refusal. A control
// character (a tab, a line break) is refused too: no server takes one in a password.
const char* PasswordProblem(std::string_view password, std::string_view repetition);

// The login: nothing when it may be used, else why not (empty, or a control character in it).
const char* LoginProblem(std::string_view login);

// The server's address: empty when it is HOST, HOST:PORT (port 1 to 65535) or [IPv6]:PORT;
// else why not, naming it.
std::string ServerProblem(std::string_view server);

// A typed field longer than its limit: why it is refused ("hasło jest za długie (najwyżej 62
// bajty)"); empty when it fits.
enum class FieldName { kPhotoFolder, kServer, kLogin, kPassword };
std::string TooLongProblem(std::string_view text, FieldName field);
