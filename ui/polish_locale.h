// Qt speaks Polish in this program whatever the machine's locale is: its own dialogs (the file
// dialog, the folder chooser) show Polish labels, sizes, dates and file types also on a
// machine set to C or English, like every text of the program itself.
#pragma once

// Call before the QApplication exists: Qt's file dialog formats sizes and dates with the
// system locale, which Qt reads from the environment once, as it starts.
void UsePolishLocale();

// Call once the QApplication exists: Qt's own texts in Polish. False when Qt's Polish
// translations are not installed; those texts then stay English.
bool InstallPolishTranslations();
