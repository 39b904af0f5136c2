// Setting the program up without its window: --configure fills in what the options dialog does
// (the photo folder, the login and password, the options; the server too, for a portal that
// moves), from a terminal session that asks or from a script's options, under the dialog's own
// rules and refusals, and writes the settings file as the window writes it. --show-settings
// prints them, never the password.
#pragma once

#include <string>

#include "settings/export_settings.h"

struct CommandLine;

// Runs --configure; the process's exit code. Call once the data folder is chosen.
int Configure(const CommandLine& command);
// Runs --show-settings.
int ShowSettings();
// The settings as --show-settings prints them, the password only as set or not.
std::string SettingsText(const ExportSettings& settings);
