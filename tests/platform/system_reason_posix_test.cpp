// POSIX errors told in this system's words: a network share gone stale, and a busy device,
// which on POSIX is no file held open by another program.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/system_reason.h"

namespace {

TEST(SystemReasonPosixTest, PosixErrorsAreToldInTheirOwnWords) {
    EXPECT_EQ(SystemReason(ESTALE), "udział sieciowy przestał odpowiadać");
    EXPECT_EQ(SystemReason(EROFS), "system plików jest tylko do odczytu");
    EXPECT_NE(SystemReason(EBUSY), "plik jest otwarty w innym programie");
}

}  // namespace
