#include "base/fingerprint.h"

#include <gtest/gtest.h>

namespace {

TEST(FingerprintTest, OneWrittenFormOrNothing) {
    const std::string normal =
        "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:"
        "45:67:89";
    EXPECT_EQ(NormalFingerprint(normal), normal);
    EXPECT_EQ(NormalFingerprint("abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789"),
              normal);
    const std::string cut = normal.substr(3);
    for (const std::string& bad :
         {std::string(), std::string("AB:CD"), std::string("AB CD"), cut}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(NormalFingerprint(bad), "");
    }
    EXPECT_EQ(NormalFingerprint(normal + ":00"), "");  // 33 bytes: no SHA-256
}

}  // namespace
