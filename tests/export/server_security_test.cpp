// The run's choice of TLS rules for a server from what "ovre.tls" remembers, and what a failed
// login says about the server.
#include "export/server_security.h"

#include <gtest/gtest.h>

#include "net/inet.h"
#include "store/data_file.h"
#include "tests/support/data_folder_fixture.h"

namespace {

// The 32 bytes of a fingerprint in the stored form, upper-case hex pairs joined by colons. A test
// below passes the same digits in lower case without colons and expects this form back.
const std::string kPrint =
    "0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9:0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:"
    "F9";

TEST(ServerSecurityTest, TheRulesFollowTheRecord) {
    struct Case {
        const char* what;
        ServerTrust trust;
        bool requireTls, plainOnly;
    } cases[] = {
        {"never seen", {}, false, false},
        {"reached over TLS", {true, "", false}, true, false},
        {"plain chosen: the user's way back to plain FTP wins", {true, "", true}, false, true},
        {"plain chosen before TLS was seen", {false, "", true}, false, true},
        {"a trusted certificate", {true, kPrint, false}, true, false},
    };
    // Each trust value lists tlsSeen, the fingerprint and the choice of plain FTP, in that order.
    // {true, "", true} must give requireTls false and plainOnly true, so the choice of plain
    // outranks having seen TLS.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FtpSecurity s = FtpSecurityFor(c.trust);
        EXPECT_EQ(s.requireTls, c.requireTls);
        EXPECT_EQ(s.plainOnly, c.plainOnly);
        // The fingerprint passes through unchanged, the empty one included.
        EXPECT_EQ(s.trustedFingerprint, c.trust.fingerprint);
    }
}

TEST(ServerSecurityTest, CertificatesAndDowngradesAreSecurityFailuresLoginsAreNot) {
    for (uint32_t code :
         {kErrorInternetInvalidCa, kErrorInternetSecCertDateInvalid, kErrorInternetSecCertCnInvalid,
          kErrorInternetSecurityChannelError, kErrorFtpSecureDowngrade})
        EXPECT_TRUE(ServerSecurity::IsSecurityFailure(code)) << code;
    // A wrong password or an unreachable host says nothing about the server's certificate, so
    // these codes must stay out of the security group.
    for (uint32_t code : {kErrorInternetIncorrectPassword, kErrorInternetIncorrectUserName,
                          kErrorInternetExtendedError, kErrorInternetCannotConnect})
        EXPECT_FALSE(ServerSecurity::IsSecurityFailure(code)) << code;
}

class ServerSecurityFileTest : public DataFolderTest {};

TEST_F(ServerSecurityFileTest, ADamagedRecordIsNamedAndReadAsTheStrictest) {
    m_data.Write(kServerTrustFileName, "ovre.tls 1\nftp.ovr.pl\tmaybe\n");
    ServerSecurity security("ftp.ovr.pl", "");
    EXPECT_NE(security.Problem().find("jest uszkodzony (wiersz 2)"), std::string::npos)
        << security.Problem();
    security.Apply();
    EXPECT_TRUE(InternetGetFtpSecurity().requireTls);
    // Apply changes a setting that outlives the ServerSecurity object, so it is put back to the
    // defaults for the tests that follow.
    InternetSetFtpSecurity({});
}

TEST_F(ServerSecurityFileTest, ACertificateNamedOnTheCommandLineIsRememberedAfterTheLogin) {
    ServerSecurity security("ftp.ovr.pl",
                            "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9");
    security.Apply();
    EXPECT_EQ(InternetGetFtpSecurity().trustedFingerprint, kPrint);
    security.Remember(true);
    // The file is loaded afresh from disk, so this checks what was written and not what the object
    // still holds in memory.
    const ServerTrust stored =
        ServerTrustFile::Load(DataFilePath(kServerTrustFileName)).Find("ftp.ovr.pl");
    EXPECT_TRUE(stored.tlsSeen);
    EXPECT_EQ(stored.fingerprint, kPrint);
    InternetSetFtpSecurity({});
}

}  // namespace
