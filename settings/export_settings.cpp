#include "settings/export_settings.h"

#include <cstring>

#include "settings/text_field.h"

#ifndef OVR_DEFAULT_SERVER
#define OVR_DEFAULT_SERVER "ftp.ovr.pl"
#endif

const char* DefaultServer() { return OVR_DEFAULT_SERVER; }

void SetDefaults(ExportSettings& s) {
    s.keepServerPhotos = 0;
    s.multipleFolders = 0;
    s.onlyNewer = 0;
    s.newerMonths = 0;
    // No folder until the user picks one: the dialogs then open in the user's home, and the
    // options dialog asks for the photo folder before its first OK.
    SetTextField(s.offersFolder, "");
    SetTextField(s.photoFolder, "");
    s.searchSubfolders = 1;
    SetTextField(s.server, DefaultServer());
    SetTextField(s.login, "portal");
    SetTextField(s.password, "");
}

void CopySettings(ExportSettings& target, const ExportSettings& source) {
    target.keepServerPhotos = source.keepServerPhotos;
    target.multipleFolders = source.multipleFolders;
    target.onlyNewer = source.onlyNewer;
    target.newerMonths = source.newerMonths;
    SetTextField(target.offersFolder, TextOf(source.offersFolder));
    SetTextField(target.photoFolder, TextOf(source.photoFolder));
    target.searchSubfolders = source.searchSubfolders;
    SetTextField(target.server, TextOf(source.server));
    SetTextField(target.login, TextOf(source.login));
    SetTextField(target.password, TextOf(source.password));
}
