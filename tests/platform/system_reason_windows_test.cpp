// The Windows errors whose errno stand-ins mean something else on POSIX are told in their own
// Windows words.
#include <gtest/gtest.h>

#include "platform/system_reason.h"
#include "platform/win32_text.h"

namespace {

TEST(SystemReasonWindowsTest, WindowsErrorsAreToldInTheirOwnWords) {
    const struct {
        DWORD error;
        const char* words;
    } cases[] = {
        {ERROR_SHARING_VIOLATION, "plik jest otwarty w innym programie"},
        {ERROR_WRITE_PROTECT, "dysk jest chroniony przed zapisem"},
        {ERROR_CRC, "błąd odczytu lub zapisu"},  // no errno of its own
        {ERROR_FILE_NOT_FOUND, "nie ma takiego pliku ani katalogu"},
    };
    for (const auto& c : cases) EXPECT_EQ(SystemReason(ErrnoOf(c.error)), c.words) << c.error;
}

}  // namespace
