// FTP over TLS against real servers: pyftpdlib's TLS handler, and vsftpd, which demands TLS for
// the login and the data and a resumed TLS session on every data connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "net/inet.h"
#include "tests/support/ftp_fixture.h"
#include "tests/support/ftp_server.h"
#include "tests/support/memory_job.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"
#include "tests/support/vsftpd_server.h"

namespace {

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& ch : bytes) ch = static_cast<char>(random() & 0xFF);
    return bytes;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Where in `lines` the first line beginning with `prefix` is; lines.size() when none does.
std::size_t FirstIndex(const std::vector<std::string>& lines, const std::string& prefix) {
    auto it = std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return StartsWith(l, prefix); });
    return static_cast<std::size_t>(it - lines.begin());
}

std::size_t CountOf(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return StartsWith(l, prefix); }));
}

class RecordingObserver : public FtpBatchObserver {
  public:
    void Started(std::size_t) override {}
    bool Finished(std::size_t index, UploadOutcome outcome) override {
        outcomes.emplace_back(index, outcome);
        return true;
    }
    void Progress(uint64_t, uint64_t) override {}

    std::vector<std::pair<std::size_t, UploadOutcome>> outcomes;
};

// One of the two servers, behind one face.
struct TlsServer {
    std::unique_ptr<FtpServer> py;
    std::unique_ptr<VsftpdServer> vs;

    std::string Address() const { return py ? py->Address() : vs->Address(); }
    std::string User() const { return py ? py->User() : vs->User(); }
    std::string Password() const { return py ? py->Password() : vs->Password(); }
    std::string ReadFile(const std::string& name) const {
        return py ? py->ReadFile(name) : vs->ReadFile(name);
    }
    bool HasFile(const std::string& name) const {
        return py ? py->HasFile(name) : vs->HasFile(name);
    }
};

class FtpTlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(StartNetworkForTests());
        InternetSetCaFile(m_certificates.CaFile());
        InternetSetFtpSecurity(FtpSecurity{});
        m_session = InternetOpen("test agent");
        ASSERT_NE(m_session, nullptr);
    }
    void TearDown() override {
        if (m_connection) {
            EXPECT_TRUE(InternetCloseHandle(m_connection));
        }
        EXPECT_TRUE(InternetCloseHandle(m_session));
        InternetSetFtpSecurity(FtpSecurity{});
        InternetSetCaFile("");
        InternetSetTimeouts(InternetTimeouts{});
        InternetGlobalCleanup();
    }

    InternetHandle Connect(const std::string& address, const std::string& user,
                           const std::string& password) {
        return InternetConnect(m_session, address.c_str(), 0, user.c_str(), password.c_str(),
                               kInternetServiceFtp);
    }
    InternetHandle Connect(const FtpServer& server) {
        return Connect(server.Address(), server.User(), server.Password());
    }

    // The one-connection path, fed 1 KB at a time as the export feeds it.
    static bool Store(InternetHandle connection, const std::string& name,
                      const std::string& bytes) {
        InternetHandle file = FtpOpenFile(connection, name, FtpTransferType::kBinary);
        if (!file) return false;
        bool ok = true;
        for (std::size_t at = 0; ok && at < bytes.size(); at += 1024) {
            std::size_t n = std::min<std::size_t>(1024, bytes.size() - at);
            std::size_t written = 0;
            ok = InternetWriteFile(file, bytes.data() + at, n, &written) && written == n;
        }
        return InternetCloseHandle(file) && ok;
    }

    // Sends `count` files of different sizes (an empty one among them) with `connections`
    // connections; returns their names and contents, and checks every file was sent.
    std::vector<std::pair<std::string, std::string>> SendBatch(InternetHandle connection, int count,
                                                               int connections) {
        std::vector<std::pair<std::string, std::string>> sent;
        std::vector<std::string> names, contents;
        for (int i = 0; i < count; ++i) {
            names.push_back("photo" + std::to_string(i) + ".jpg");
            contents.push_back(RandomBytes(i == 1 ? 0 : 1000 + 37000 * i, 100 + i));
            sent.emplace_back(names.back(), contents.back());
        }
        MemoryJob job(names, contents);
        RecordingObserver observer;
        EXPECT_EQ(FtpRunBatch(connection, names, connections, job, observer), connections)
            << InternetLastErrorText();
        EXPECT_EQ(observer.outcomes.size(), names.size());
        for (const auto& [index, outcome] : observer.outcomes)
            EXPECT_EQ(outcome, UploadOutcome::kSent) << names[index];
        return sent;
    }

    // What pyftpdlib saw: on every control connection TLS came before the user name, and every
    // transfer went over an encrypted data connection after PROT P.
    static void ExpectAllEncrypted(const FtpServer& server) {
        auto sessions = server.Sessions();
        ASSERT_FALSE(sessions.empty());
        for (std::size_t n = 0; n < sessions.size(); ++n) {
            const auto& s = sessions[n];
            SCOPED_TRACE("control connection " + std::to_string(n + 1));
            std::size_t auth = FirstIndex(s, "> AUTH TLS");
            ASSERT_LT(auth, s.size());
            EXPECT_TRUE(StartsWith(s[auth + 1], "< 234"));
            EXPECT_LT(auth, FirstIndex(s, "> USER"));
            EXPECT_LT(auth, FirstIndex(s, "> PASS"));
            std::size_t firstStor = FirstIndex(s, "> STOR");
            if (firstStor < s.size()) {
                EXPECT_LT(FirstIndex(s, "> PROT P"), firstStor);
            }
            EXPECT_EQ(CountOf(s, "= data tls"), CountOf(s, "> STOR"));
            EXPECT_EQ(CountOf(s, "= data plain"), 0u);
        }
    }

    TestCertificates m_certificates;
    TempDir m_local;
    InternetHandle m_session = nullptr;
    InternetHandle m_connection = nullptr;
};

// An offers file on the one-connection path with its rename, a deletion, and photos over
// four connections: every byte arrives, and nothing crosses in clear.
class FtpTlsUploadTest : public FtpTlsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FtpTlsUploadTest, EverythingGoesOverTlsByteForByte) {
    const bool vsftpd = GetParam();
    TlsServer server;
    if (vsftpd) {
        if (std::string why = VsftpdServer::Unavailable(); !why.empty()) GTEST_SKIP() << why;
        server.vs =
            std::make_unique<VsftpdServer>(m_certificates.ServerCert(), m_certificates.ServerKey());
    } else {
        server.py = std::make_unique<FtpServer>(
            FtpServerTls{m_certificates.ServerCert(), m_certificates.ServerKey()});
    }
    m_connection = Connect(server.Address(), server.User(), server.Password());
    ASSERT_NE(m_connection, nullptr) << InternetLastErrorText();
    EXPECT_TRUE(FtpConnectionSecure(m_connection));

    const std::string offers = RandomBytes(300 * 1024 + 17, 1);
    ASSERT_TRUE(Store(m_connection, "oferty.tmp", offers)) << InternetLastErrorText();
    ASSERT_TRUE(FtpRenameFile(m_connection, "oferty.tmp", "oferty.xml")) << InternetLastErrorText();
    ASSERT_TRUE(Store(m_connection, "stale.jpg", "old")) << InternetLastErrorText();
    ASSERT_TRUE(FtpDeleteFile(m_connection, "stale.jpg")) << InternetLastErrorText();
    auto photos = SendBatch(m_connection, 9, 4);
    // And the one-connection path still works after the batch.
    ASSERT_TRUE(Store(m_connection, "after.jpg", "after")) << InternetLastErrorText();

    EXPECT_TRUE(server.ReadFile("oferty.xml") == offers);
    EXPECT_FALSE(server.HasFile("oferty.tmp"));
    EXPECT_FALSE(server.HasFile("stale.jpg"));
    for (const auto& [name, bytes] : photos) EXPECT_TRUE(server.ReadFile(name) == bytes) << name;
    EXPECT_EQ(server.ReadFile("after.jpg"), "after");

    // The folder's listing comes over TLS too, in the form each server offers (vsftpd knows no
    // MLSD), with every file and its size.
    FtpListing listing;
    ASSERT_TRUE(FtpListFolder(m_connection, &listing)) << InternetLastErrorText();
    EXPECT_EQ(listing.form, vsftpd ? FtpListForm::kList : FtpListForm::kMlsd);
    for (const auto& [name, bytes] : photos) {
        auto it = std::find_if(listing.files.begin(), listing.files.end(),
                               [&name = name](const FtpFileInfo& f) { return f.name == name; });
        ASSERT_NE(it, listing.files.end()) << name;
        EXPECT_TRUE(it->sizeKnown);
        EXPECT_EQ(it->size, bytes.size()) << name;
    }

    if (server.py) {
        ExpectAllEncrypted(*server.py);
        EXPECT_GE(server.py->LoginCount(), 2) << "the batch used one connection only";
    } else {
        // vsftpd itself refuses a login in clear (530) and a data connection in clear or
        // without a resumed session (522); its log shows each connection asked for TLS first.
        auto commands = server.vs->Commands();
        auto replies = server.vs->Replies();
        EXPECT_EQ(CountOf(commands, "AUTH TLS"),
                  static_cast<std::size_t>(server.vs->ConnectionCount()));
        EXPECT_GE(CountOf(commands, "PASS"), 2u) << "the batch used one connection only";
        EXPECT_EQ(CountOf(commands, "PROT P"), CountOf(commands, "PASS"));
        EXPECT_LT(FirstIndex(commands, "AUTH TLS"), FirstIndex(commands, "USER"));
        EXPECT_EQ(CountOf(replies, "530"), 0u);
        EXPECT_EQ(CountOf(replies, "522"), 0u);
        // Every transfer confirmed: each file, and the listing.
        EXPECT_EQ(CountOf(replies, "226"), CountOf(commands, "STOR") + CountOf(commands, "LIST"));
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpTlsUploadTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Vsftpd" : "Pyftpdlib"; });

// A server without TLS: plain FTP as before. The login asks for TLS and is refused; the
// batch's other connections, which the server would refuse as well, do not ask again.
TEST_F(FtpTlsTest, PlainServerGetsPlainFtp) {
    FtpServer server;
    m_connection = Connect(server);
    ASSERT_NE(m_connection, nullptr) << InternetLastErrorText();
    EXPECT_FALSE(FtpConnectionSecure(m_connection));
    ASSERT_TRUE(Store(m_connection, "a.jpg", "abc")) << InternetLastErrorText();
    auto photos = SendBatch(m_connection, 5, 3);
    EXPECT_EQ(server.ReadFile("a.jpg"), "abc");
    for (const auto& [name, bytes] : photos) EXPECT_TRUE(server.ReadFile(name) == bytes) << name;
    const auto sessions = server.Sessions();
    ASSERT_EQ(sessions.size(), 3u);  // the login's and two more
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const auto& s = sessions[i];
        SCOPED_TRACE(i);
        EXPECT_LT(FirstIndex(s, "> USER"), s.size());
        EXPECT_EQ(CountOf(s, "> PROT"), 0u);
        if (i > 0) {
            EXPECT_EQ(CountOf(s, "> AUTH TLS") + CountOf(s, "> AUTH SSL"), 0u);
            continue;
        }
        std::size_t auth = FirstIndex(s, "> AUTH TLS");
        ASSERT_LT(auth + 1, s.size());
        EXPECT_TRUE(StartsWith(s[auth + 1], "< 500"));
        EXPECT_LT(auth, FirstIndex(s, "> USER"));
    }
}

// plainOnly: the user's deliberate way back to plain FTP for a server whose TLS is broken.
TEST_F(FtpTlsTest, PlainOnlyNeverAsksForTls) {
    FtpServer server(FtpServerTls{m_certificates.ServerCert(), m_certificates.ServerKey()});
    FtpSecurity security;
    security.plainOnly = true;
    security.requireTls = true;  // plainOnly wins
    InternetSetFtpSecurity(security);
    m_connection = Connect(server);
    ASSERT_NE(m_connection, nullptr) << InternetLastErrorText();
    EXPECT_FALSE(FtpConnectionSecure(m_connection));
    ASSERT_TRUE(Store(m_connection, "a.jpg", "abc")) << InternetLastErrorText();
    EXPECT_EQ(server.ReadFile("a.jpg"), "abc");
    EXPECT_TRUE(server.Commands("AUTH").empty());
    for (const auto& s : server.Sessions()) EXPECT_EQ(CountOf(s, "= data tls"), 0u);
}

// A server reached over TLS before that now refuses AUTH: nothing goes out in clear, not even
// the user name.
TEST_F(FtpTlsTest, RequiredTlsRefusedFailsBeforeTheUserName) {
    struct Case {
        const char* name;
        bool tlsServer;  // a TLS server that refuses AUTH, or a plain server
    };
    for (const Case& c : {Case{"plain server", false}, Case{"AUTH refused", true}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FtpServer> server =
            c.tlsServer ? std::make_unique<FtpServer>(
                              FtpServerTls{m_certificates.ServerCert(), m_certificates.ServerKey()})
                        : std::make_unique<FtpServer>();
        if (c.tlsServer) {
            FtpFaults faults;
            faults.authRefused = true;
            server->SetFaults(faults);
        }
        FtpSecurity security;
        security.requireTls = true;
        InternetSetFtpSecurity(security);
        EXPECT_EQ(Connect(*server), nullptr);
        EXPECT_EQ(InternetLastError(), kErrorFtpSecureDowngrade) << InternetLastErrorText();
        EXPECT_FALSE(server->Commands("AUTH").empty());
        EXPECT_TRUE(server->Commands("USER").empty());
        EXPECT_TRUE(server->Commands("PASS").empty());
    }
    // The same rule with a server that does offer TLS: it just works.
    FtpServer server(FtpServerTls{m_certificates.ServerCert(), m_certificates.ServerKey()});
    m_connection = Connect(server);
    ASSERT_NE(m_connection, nullptr) << InternetLastErrorText();
    EXPECT_TRUE(FtpConnectionSecure(m_connection));
}

// A handle whose login went over TLS logs in again by itself after a drop; should the server
// then refuse AUTH, the new login stops there, although nobody asked for requireTls.
TEST_F(FtpTlsTest, LoginAgainAfterADropNeverFallsBackToClear) {
    FtpServer server(FtpServerTls{m_certificates.ServerCert(), m_certificates.ServerKey()});
    m_connection = Connect(server);
    ASSERT_NE(m_connection, nullptr) << InternetLastErrorText();
    ASSERT_TRUE(FtpConnectionSecure(m_connection));
    FtpFaults faults;
    faults.deleClosed = {"drop.jpg"};
    faults.authRefused = true;
    server.SetFaults(faults);
    EXPECT_FALSE(FtpDeleteFile(m_connection, "drop.jpg"));
    EXPECT_FALSE(Store(m_connection, "a.jpg", "abc"));
    EXPECT_FALSE(server.HasFile("a.jpg"));
    auto sessions = server.Sessions();
    ASSERT_GE(sessions.size(), 2u);
    for (std::size_t n = 1; n < sessions.size(); ++n) {
        EXPECT_EQ(CountOf(sessions[n], "> AUTH TLS"), 1u);
        EXPECT_EQ(CountOf(sessions[n], "> USER"), 0u);
        EXPECT_EQ(CountOf(sessions[n], "> PASS"), 0u);
    }
}

// Certificates that do not verify: the login stops before the user name, with the code of the
// reason and the certificate's fingerprint; the same certificate once trusted goes through,
// also on the batch's extra connections.
TEST_F(FtpTlsTest, UnverifiedCertificateFailsUntilTrusted) {
    struct Case {
        const char* name;
        std::string cert;
        std::string key;
        uint32_t code;
        const char* reason;
    };
    const Case cases[] = {
        {"self-signed", m_certificates.SelfSignedCert(), m_certificates.SelfSignedKey(),
         kErrorInternetInvalidCa, "wystawca nieznany"},
        {"another name", m_certificates.OtherNameCert(), m_certificates.OtherNameKey(),
         kErrorInternetSecCertCnInvalid, "innej nazwy"},
        {"expired", m_certificates.ExpiredCert(), m_certificates.ExpiredKey(),
         kErrorInternetSecCertDateInvalid, "wygasł"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fingerprint = m_certificates.Fingerprint(c.cert);
        ASSERT_EQ(fingerprint.size(), 95u) << fingerprint;
        FtpServer server(FtpServerTls{c.cert, c.key});
        InternetSetFtpSecurity(FtpSecurity{});
        EXPECT_EQ(Connect(server), nullptr);
        EXPECT_EQ(InternetLastError(), c.code) << InternetLastErrorText();
        FtpCertificate seen = FtpLastCertificate();
        EXPECT_EQ(seen.fingerprint, fingerprint);
        EXPECT_NE(seen.reason.find(c.reason), std::string::npos) << seen.reason;
        EXPECT_TRUE(server.Commands("USER").empty());

        FtpSecurity trusted;
        trusted.trustedFingerprint = fingerprint;
        trusted.requireTls = true;
        InternetSetFtpSecurity(trusted);
        InternetHandle connection = Connect(server);
        ASSERT_NE(connection, nullptr) << InternetLastErrorText();
        EXPECT_TRUE(FtpConnectionSecure(connection));
        EXPECT_TRUE(Store(connection, "a.jpg", "abc")) << InternetLastErrorText();
        auto photos = SendBatch(connection, 6, 4);
        EXPECT_TRUE(InternetCloseHandle(connection));
        EXPECT_EQ(server.ReadFile("a.jpg"), "abc");
        for (const auto& [name, bytes] : photos)
            EXPECT_TRUE(server.ReadFile(name) == bytes) << name;
        ExpectAllEncrypted(server);
    }
}

// Trust is for one certificate: another one (a new key) fails as any unverified certificate,
// and names itself; the fingerprint is taken in any case and with or without colons.
TEST_F(FtpTlsTest, TrustIsForThatCertificateOnly) {
    const std::string first = m_certificates.Fingerprint(m_certificates.SelfSignedCert());
    const std::string second = m_certificates.Fingerprint(m_certificates.SelfSignedCert(true));
    ASSERT_NE(first, second);
    FtpServer server(
        FtpServerTls{m_certificates.SelfSignedCert(true), m_certificates.SelfSignedKey(true)});

    FtpSecurity security;
    security.trustedFingerprint = first;
    InternetSetFtpSecurity(security);
    EXPECT_EQ(Connect(server), nullptr);
    EXPECT_EQ(InternetLastError(), kErrorInternetInvalidCa) << InternetLastErrorText();
    EXPECT_EQ(FtpLastCertificate().fingerprint, second);
    EXPECT_TRUE(server.Commands("USER").empty());

    std::string plainHex;
    for (char ch : second)
        if (ch != ':') plainHex += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    security.trustedFingerprint = plainHex;
    InternetSetFtpSecurity(security);
    m_connection = Connect(server);
    ASSERT_NE(m_connection, nullptr) << InternetLastErrorText();
    EXPECT_TRUE(FtpConnectionSecure(m_connection));
}

// A certificate that verifies, reached by name and by address; without the test authority it
// comes from no trusted authority.
TEST_F(FtpTlsTest, VerifiedCertificateByNameAndAddress) {
    FtpServer server(FtpServerTls{m_certificates.ServerCert(), m_certificates.ServerKey()});
    for (const std::string& address :
         {server.Address(), "localhost:" + std::to_string(server.Port())}) {
        SCOPED_TRACE(address);
        InternetHandle connection = Connect(address, server.User(), server.Password());
        ASSERT_NE(connection, nullptr) << InternetLastErrorText();
        EXPECT_TRUE(FtpConnectionSecure(connection));
        EXPECT_TRUE(InternetCloseHandle(connection));
    }
    InternetSetCaFile(m_certificates.UnknownCaFile());
    EXPECT_EQ(Connect(server), nullptr);
    EXPECT_EQ(InternetLastError(), kErrorInternetInvalidCa) << InternetLastErrorText();
    EXPECT_EQ(FtpLastCertificate().fingerprint,
              m_certificates.Fingerprint(m_certificates.ServerCert()));
}

}  // namespace
