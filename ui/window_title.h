// A window whose title bar shows no text. Qt never leaves a title empty (it puts the program's
// name there), but the export's confirmation has none: the title is emptied in the window
// system itself once the window exists.
#pragma once

class QWidget;

// Call when `window` has its native window (on its show event) and again after it is shown.
void ClearWindowTitle(QWidget* window);
