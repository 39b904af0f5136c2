// Whole runs against servers that offer TLS: everything goes encrypted, a certificate that does
// not verify is asked about once and remembered, a changed one asked about again, and a server
// reached over TLS can never be made to take the password in clear.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/fingerprint.h"
#include "export/closing_report.h"
#include "export/export_run.h"
#include "export/export_state.h"
#include "net/inet.h"
#include "settings/text_field.h"
#include "store/data_file.h"
#include "store/server_trust.h"
#include "tests/support/data_folder_fixture.h"
#include "tests/support/ftp_fixture.h"
#include "tests/support/ftp_server.h"
#include "tests/support/recording_status.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"

namespace {

class SecureExportTest : public DataFolderTest {
  protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        CancelRequested = 0;
        ASSERT_TRUE(StartNetworkForTests());
        SetDefaults(m_settings);
        ExportSettings& s = m_settings;
        SetTextField(s.photoFolder, m_photos.Path().string());
        s.searchSubfolders = 1;
    }
    void TearDown() override {
        InternetSetFtpSecurity({});
        InternetSetCaFile("");
        InternetGlobalCleanup();
        DataFolderTest::TearDown();
    }
    // A server with `cert`; the settings name it.
    FtpServer& Serve(const std::string& cert, const std::string& key) {
        m_ftp = std::make_unique<FtpServer>(FtpServerTls{cert, key});
        ExportSettings& s = m_settings;
        SetTextField(s.server, m_ftp->Address());
        SetTextField(s.login, m_ftp->User());
        SetTextField(s.password, m_ftp->Password());
        return *m_ftp;
    }
    // A run with the settings and offers files; the certificate question is recorded ("trust
    // TEXT") and answered with m_trustAnswer, the confirmation answered Yes.
    ExportResult Run(int connections = 1) {
        ExportRequest request;
        CopySettings(request.settings, m_settings);
        request.offers = m_offers;
        request.photoConnections = connections;
        request.trustCertificate = [this](const std::string& text) {
            m_status.Record("trust " + text);
            return m_trustAnswer;
        };
        return RunExport(request, m_status);
    }
    std::vector<std::string> Questions() const { return m_status.Events("trust "); }
    // The server's record in the data folder's trust file.
    ServerTrust Remembered() const {
        return ServerTrustFile::Load(DataFilePath(kServerTrustFileName)).Find(m_settings.server);
    }

    TestCertificates m_certificates;
    TempDir m_photos;
    std::unique_ptr<FtpServer> m_ftp;
    ExportSettings m_settings;
    std::vector<std::string> m_offers;
    bool m_trustAnswer = false;
    RecordingStatus m_status;
};

class SecureExportConnectionsTest : public SecureExportTest,
                                    public ::testing::WithParamInterface<int> {};

TEST_P(SecureExportConnectionsTest, EverythingGoesEncryptedAndByteForByte) {
    InternetSetCaFile(m_certificates.CaFile());
    FtpServer& server = Serve(m_certificates.ServerCert(), m_certificates.ServerKey());
    for (int i = 0; i < 6; ++i)
        m_photos.Write("p" + std::to_string(i) + ".jpg", std::string(50000 + i * 777, 'a' + i));
    TempDir offers;
    m_offers = {offers.Write("oferty.xml", "<oferty/>")};
    const ExportResult r = Run(GetParam());
    EXPECT_EQ(r.errors, 0u);
    EXPECT_TRUE(Questions().empty());
    for (int i = 0; i < 6; ++i) {
        const std::string name = "p" + std::to_string(i) + ".jpg";
        EXPECT_EQ(server.ReadFile(name), m_photos.Read(name));
    }
    EXPECT_EQ(server.ReadFile("oferty.xml"), "<oferty/>");
    // Every connection: TLS before the login, PROT P before a transfer, every transfer
    // encrypted.
    for (const std::vector<std::string>& session : server.Sessions()) {
        bool auth = false, prot = false;
        for (const std::string& line : session) {
            auth = auth || line.starts_with("> AUTH TLS");
            prot = prot || line.starts_with("> PROT P");
            if (line.starts_with("> USER") || line.starts_with("> PASS")) {
                EXPECT_TRUE(auth);
            }
            if (line.starts_with("= data")) {
                EXPECT_TRUE(prot) << line;
                EXPECT_TRUE(line.starts_with("= data tls ")) << line;
            }
        }
    }
    EXPECT_TRUE(Remembered().tlsSeen);
}

INSTANTIATE_TEST_SUITE_P(Connections, SecureExportConnectionsTest,
                         ::testing::Values(1, DefaultPhotoConnections()));

TEST_F(SecureExportTest, AnUnverifiedCertificateIsAskedAboutOnceAndRemembered) {
    FtpServer& server = Serve(m_certificates.SelfSignedCert(), m_certificates.SelfSignedKey());
    m_photos.Write("a.jpg", "zdjecie");
    const std::string fingerprint = m_certificates.Fingerprint(m_certificates.SelfSignedCert());
    const std::string question =
        "trust Serwer " + server.Address() +
        " przedstawił certyfikat, którego nie można potwierdzić:\n"
        "wystawca nieznany lub certyfikat podpisany samodzielnie\n\nOdcisk SHA-256:\n" +
        FingerprintLines(fingerprint) +
        "\n\nCzy ufać temu certyfikatowi przy połączeniach z tym serwerem?";

    // "Nie": nothing goes, not even the user name.
    ExportResult r = Run();
    EXPECT_EQ(Questions(), std::vector<std::string>{question});
    EXPECT_EQ(r.errors, static_cast<uint32_t>(ErrInsecure));
    EXPECT_NE(ClosingReport(r.errors).find(
                  "* Nie udało się nawiązać bezpiecznego połączenia z serwerem\n"),
              std::string::npos);
    EXPECT_TRUE(server.Commands("USER").empty());
    EXPECT_TRUE(server.Files().empty());
    EXPECT_EQ(Remembered().fingerprint, "");

    // "Tak": sent, and remembered; the next run asks nothing.
    m_trustAnswer = true;
    r = Run();
    EXPECT_EQ(r.errors, 0u);
    EXPECT_EQ(server.ReadFile("a.jpg"), "zdjecie");
    EXPECT_EQ(Remembered().fingerprint, fingerprint);
    EXPECT_TRUE(Remembered().tlsSeen);
    m_trustAnswer = false;
    m_photos.Write("b.jpg", "drugie");
    EXPECT_EQ(Run().errors, 0u);
    EXPECT_EQ(Questions().size(), 2u);
    EXPECT_EQ(server.ReadFile("b.jpg"), "drugie");
}

// A renewed certificate: asked about again, saying it changed and showing both fingerprints.
// "Nie" sends nothing and keeps the old trust; "Tak" trusts the new one from then on. The
// command line (no question) refuses it.
TEST_F(SecureExportTest, AChangedCertificateIsAskedAboutWithBothFingerprints) {
    Serve(m_certificates.SelfSignedCert(), m_certificates.SelfSignedKey());
    m_photos.Write("a.jpg", "zdjecie");
    m_trustAnswer = true;
    ASSERT_EQ(Run().errors, 0u);
    const std::string oldPrint = m_certificates.Fingerprint(m_certificates.SelfSignedCert());
    const std::string newPrint = m_certificates.Fingerprint(m_certificates.SelfSignedCert(true));
    // The same address now shows another certificate.
    const std::string address = m_ftp->Address();
    FtpServer& other =
        Serve(m_certificates.SelfSignedCert(true), m_certificates.SelfSignedKey(true));
    // What was remembered of the first server now stands for the second one's address.
    ServerTrustFile file = ServerTrustFile::Load(DataFilePath(kServerTrustFileName));
    ServerTrust trust = file.Find(address);
    ASSERT_TRUE(file.Set(other.Address(), trust) && file.Save());
    m_photos.Write("b.jpg", "drugie");

    m_trustAnswer = false;
    ExportResult r = Run();
    EXPECT_EQ(r.errors, static_cast<uint32_t>(ErrInsecure));
    ASSERT_EQ(Questions().size(), 2u);
    const std::string question = Questions().back();
    EXPECT_NE(question.find("przedstawił INNY certyfikat niż ten, któremu zaufano"),
              std::string::npos)
        << question;
    // In lines of eight bytes, so that the two compare column by column.
    EXPECT_NE(question.find("zaufanego certyfikatu:\n" + FingerprintLines(oldPrint)),
              std::string::npos);
    EXPECT_NE(question.find("nowego certyfikatu:\n" + FingerprintLines(newPrint)),
              std::string::npos);
    EXPECT_TRUE(other.Commands("USER").empty());
    EXPECT_EQ(r.presentedFingerprint, newPrint);
    EXPECT_NE(EndOfRunReport(r).find("z serwerem (certyfikat serwera jest inny niż ten, któremu "
                                     "zaufano)\n"),
              std::string::npos)
        << EndOfRunReport(r);
    EXPECT_EQ(Remembered().fingerprint, oldPrint);

    // No question to ask (the command line): refused, the old trust kept.
    ExportRequest unasked;
    CopySettings(unasked.settings, m_settings);
    RecordingStatus status;
    EXPECT_EQ(RunExport(unasked, status).errors, static_cast<uint32_t>(ErrInsecure));
    EXPECT_EQ(Remembered().fingerprint, oldPrint);

    m_trustAnswer = true;
    r = Run();
    EXPECT_EQ(r.errors, 0u);
    EXPECT_EQ(other.ReadFile("b.jpg"), "drugie");
    EXPECT_EQ(Remembered().fingerprint, newPrint);
    m_photos.Write("c.jpg", "trzecie");
    EXPECT_EQ(Run().errors, 0u);
    EXPECT_EQ(Questions().size(), 3u);  // the new one trusted: asked no more
}

TEST_F(SecureExportTest, AServerReachedOverTlsThatStopsOfferingItIsRefused) {
    InternetSetCaFile(m_certificates.CaFile());
    FtpServer& server = Serve(m_certificates.ServerCert(), m_certificates.ServerKey());
    m_photos.Write("a.jpg", "zdjecie");
    ASSERT_EQ(Run().errors, 0u);
    FtpFaults faults;
    faults.authRefused = true;  // someone on the way strips the TLS offer
    server.SetFaults(faults);
    const std::size_t users = server.Commands("USER").size();
    m_photos.Write("b.jpg", "drugie");
    const ExportResult r = Run();
    EXPECT_EQ(r.errors, static_cast<uint32_t>(ErrInsecure));
    EXPECT_EQ(server.Commands("USER").size(), users);  // the password never went in clear
    EXPECT_FALSE(server.HasFile("b.jpg"));
}

TEST_F(SecureExportTest, APlainServerWorksAsBeforeAndLeavesNothingToRemember) {
    FtpServer plain;
    ExportSettings& s = m_settings;
    SetTextField(s.server, plain.Address());
    SetTextField(s.login, plain.User());
    SetTextField(s.password, plain.Password());
    m_photos.Write("a.jpg", "zdjecie");
    EXPECT_EQ(Run().errors, 0u);
    EXPECT_EQ(plain.ReadFile("a.jpg"), "zdjecie");
    EXPECT_TRUE(Questions().empty());
    EXPECT_FALSE(Remembered().tlsSeen);
}

}  // namespace
