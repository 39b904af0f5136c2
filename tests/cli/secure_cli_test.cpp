// The command line never asks about a certificate: it refuses one it cannot verify, says how to
// trust it, and trusts it when it is named with --trust-certificate (and remembers it).
#include <gtest/gtest.h>

#include <string>

#include "cli/command_line.h"
#include "tests/cli/cli_export_fixture.h"
#include "tests/support/test_certificates.h"

namespace {

class SecureCliTest : public CliExportTest {
  protected:
    void SetUp() override {
        CliExportTest::SetUp();
        WriteSettings(m_tls.Password(), m_tls.Address());
    }
    TestCertificates m_certificates;
    FtpServer m_tls{FtpServerTls{m_certificates.SelfSignedCert(), m_certificates.SelfSignedKey()}};
};

TEST_F(SecureCliTest, AnUnverifiedCertificateIsTrustedOnlyWhenNamed) {
    Photo("a.jpg", 100);
    const std::string fingerprint = m_certificates.Fingerprint(m_certificates.SelfSignedCert());

    CliOutcome r = Run({"--export", "--yes", "--quiet"});
    EXPECT_EQ(r.code, kExitInsecure) << r.err;
    EXPECT_TRUE(Contains(r.err,
                         "* Nie udało się nawiązać bezpiecznego połączenia z serwerem (certyfikat "
                         "serwera: wystawca nieznany lub certyfikat podpisany samodzielnie)\n"))
        << r.err;
    EXPECT_TRUE(Contains(r.err, "--trust-certificate " + fingerprint + "\n")) << r.err;
    EXPECT_TRUE(m_tls.Commands("USER").empty());
    EXPECT_FALSE(m_tls.HasFile("a.jpg"));

    // Another certificate's fingerprint does not open the door.
    const std::string other = m_certificates.Fingerprint(m_certificates.SelfSignedCert(true));
    EXPECT_EQ(Run({"--export", "--yes", "--trust-certificate", other}).code, kExitInsecure);
    EXPECT_FALSE(m_tls.HasFile("a.jpg"));

    r = Run({"--export", "--yes", "--trust-certificate=" + fingerprint});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_TRUE(m_tls.HasFile("a.jpg"));
    Photo("b.jpg", 100);
    EXPECT_EQ(Run({"--export", "--yes"}).code, kExitOk);  // remembered
    EXPECT_TRUE(m_tls.HasFile("b.jpg"));
}

// A dry run that cannot trust the server says so as a run would, with the line that trusts it.
TEST_F(SecureCliTest, ADryRunTellsOfAnUntrustedCertificate) {
    Photo("a.jpg", 100);
    const std::string fingerprint = m_certificates.Fingerprint(m_certificates.SelfSignedCert());
    const CliOutcome r = Run({"--dry-run"});
    EXPECT_EQ(r.code, kExitInsecure) << r.err;
    EXPECT_TRUE(Contains(r.err, "Szczegóły:\n  - bezpieczne połączenie z serwerem ")) << r.err;
    EXPECT_TRUE(Contains(r.err, "--trust-certificate " + fingerprint + "\n")) << r.err;
    EXPECT_TRUE(m_tls.Commands("USER").empty());
}

TEST(SecureCliOptionTest, AFingerprintThatIsNoneIsAUsageError) {
    const CommandLine c = ParseCommandLine({"--export", "--trust-certificate", "AB:CD"});
    EXPECT_EQ(c.action, CommandLine::Action::kError);
    const CommandLine ok = ParseCommandLine(
        {"--export", "--trust-certificate",
         "ab" + std::string(62, '0')});  // lower case, no colons: the same fingerprint
    ASSERT_EQ(ok.action, CommandLine::Action::kExport) << ok.error;
    EXPECT_EQ(ok.trustedFingerprint.substr(0, 6), "AB:00:");
}

}  // namespace
