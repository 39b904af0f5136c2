/*
 * Empties the native title through Win32, bypassing QWidget; null is ignored.
 */
#include <windows.h>

#include <QWidget>

#include "ui/window_title.h"

void ClearWindowTitle(QWidget* window) {
    if (window) ::SetWindowTextW(reinterpret_cast<HWND>(window->winId()), L"");
}
