// Windows' own dialog font ("MS Shell Dlg 2" stands for it), with every Polish letter.
#include "ui/dialog_font.h"

const char* DialogFontFamily() { return "Tahoma"; }
