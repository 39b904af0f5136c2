// The settings record: everything the user configures. A plain value, copied freely: the main
// window keeps the current one, the options dialog edits a copy and every export run takes a
// snapshot when it starts.
#pragma once

#include <cstdint>

struct ExportSettings {
    // The option block: four bytes, copied and stored together, in this order.
    uint8_t keepServerPhotos;  // "Nie kasuj zdjęć z serwera"
    uint8_t multipleFolders;   // "Używam wielu folderów ze zdjęciami"
    uint8_t onlyNewer;         // "Wysyłaj tylko nowsze niż"
    int8_t newerMonths;        // age limit in months; 0 whenever onlyNewer is off

    char offersFolder[260];  // folder of the offers file picked last, with its trailing separator
    char photoFolder[260];   // folder whose photos are sent
    uint32_t searchSubfolders;  // "Przeszukuj także podkatalogi"
    char server[128];
    char login[64];
    char password[64];
};

// Every field to its default: options off, both folders the file-system root, subfolder
// search on, the portal's default server, login "portal", empty password.
void SetDefaults(ExportSettings& settings);

// Copies all ten fields of `source` into `target`.
void CopySettings(ExportSettings& target, const ExportSettings& source);

// The portal's upload host, a build setting.
const char* DefaultServer();
