// Windows: the program is a window program, so a console it was started from is not its own.
// Without redirection, the command line's text goes to that console (the prompt does not
// wait: "start /wait ovr-eksport.exe ..." does).
#include <windows.h>

#include <initializer_list>

#include "platform/standard_streams.h"

namespace {

bool Usable(DWORD which) {
    const HANDLE h = ::GetStdHandle(which);
    return h && h != INVALID_HANDLE_VALUE;
}

}  // namespace

void MakeStandardDescriptorsSafe() {
    if (Usable(STD_OUTPUT_HANDLE) || Usable(STD_ERROR_HANDLE)) return;
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
        for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
            const wchar_t* name = which == STD_INPUT_HANDLE ? L"CONIN$" : L"CONOUT$";
            const HANDLE h = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
            if (h != INVALID_HANDLE_VALUE) ::SetStdHandle(which, h);
        }
    }
}
