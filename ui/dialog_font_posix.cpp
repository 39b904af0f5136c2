/*
 * Names DejaVu Sans as the family DialogFont builds on here.
 */
#include "ui/dialog_font.h"

const char* DialogFontFamily() { return "DejaVu Sans"; }
