// Writes a settings file for the demo: the server field cannot be typed in the options dialog,
// so the demo prepares one that points at its own loopback server.
//
//   ovr-demo-settings DATA_DIR PHOTO_DIR SERVER LOGIN PASSWORD OFFERS_DIR
#include <cstdio>

#include "settings/export_settings.h"
#include "settings/settings_file.h"
#include "settings/text_field.h"
#include "start/data_folder.h"

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s DATA_DIR PHOTO_DIR SERVER LOGIN PASSWORD OFFERS_DIR\n",
                     argv[0]);
        return 2;
    }
    SetDataFolder(argv[1], false);
    ExportSettings s;
    SetDefaults(s);
    SetTextField(s.photoFolder, argv[2]);
    SetTextField(s.server, argv[3]);
    SetTextField(s.login, argv[4]);
    SetTextField(s.password, argv[5]);
    SetTextField(s.offersFolder, argv[6]);
    if (!SaveSettings(s)) {
        std::fprintf(stderr, "cannot write the settings file in %s\n", argv[1]);
        return 1;
    }
    return 0;
}
