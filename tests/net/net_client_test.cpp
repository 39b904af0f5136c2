/*
 * Runs CNetClient::Connect against the fixture's FTP server, or for HTTP against a name that is
 * not contacted, and then reads the client's public fields. After a success the handles stay open
 * in those fields and belong to the caller, so such a test must close them itself. After a failure
 * the handle fields must be null, with the reason in m_lastError. The server's count of logins
 * shows what really went over the wire, apart from what the client stored.
 */
#include "net/net_client.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/ftp_fixture.h"
#include "tests/support/loopback.h"

namespace {

constexpr const char* kAgent = "Mozilla/4.0 (compatible; )";

// Closes the client's handles in the order the export run uses.
void CloseHandles(CNetClient& client) {
    // A handle goes before the one it was opened from: request, connection, internet. The loop
    // runs over pointers to the fields, so the reset to null reaches the client. Null handles are
    // skipped, which covers clients that opened no request.
    for (InternetHandle* h : {&client.m_hRequest, &client.m_hConnect, &client.m_hInternet}) {
        if (*h) {
            EXPECT_TRUE(InternetCloseHandle(*h));
        }
        *h = nullptr;
    }
}

using NetClientTest = FtpTest;

TEST_F(NetClientTest, FtpWithPortZeroStores21) {
    CNetClient client;
    // The server text carries the test server's port; the port argument stays 0.
    ASSERT_TRUE(client.Connect(m_server.Address().c_str(), 0, m_server.User().c_str(),
                               m_server.Password().c_str(), kInternetServiceFtp, kAgent))
        << client.m_lastError;
    EXPECT_NE(client.m_hInternet, nullptr);
    EXPECT_NE(client.m_hConnect, nullptr);
    EXPECT_EQ(client.m_hRequest, nullptr);
    // The port argument 0 is stored as the FTP default, although the connection went to the port
    // inside the server text. m_port therefore does not tell which port was dialled.
    EXPECT_EQ(client.m_port, 21u);
    EXPECT_EQ(client.m_server, m_server.Address());
    EXPECT_EQ(client.m_user, m_server.User());
    EXPECT_EQ(client.m_password, m_server.Password());
    EXPECT_EQ(client.m_serviceType, kInternetServiceFtp);
    EXPECT_EQ(m_server.LoginCount(), 1);  // connected and logged in
    CloseHandles(client);
}

TEST_F(NetClientTest, ExplicitPortIsUsedAndStored) {
    CNetClient client;
    // The address below carries no port, so the login counted at the end shows that this argument
    // was used to connect.
    auto port = static_cast<uint32_t>(m_server.Port());
    ASSERT_TRUE(client.Connect("127.0.0.1", port, m_server.User().c_str(),
                               m_server.Password().c_str(), kInternetServiceFtp, kAgent))
        << client.m_lastError;
    EXPECT_EQ(client.m_port, port);
    EXPECT_EQ(m_server.LoginCount(), 1);
    CloseHandles(client);
}

TEST_F(NetClientTest, HttpPortsByService) {
    // Port 0 takes the default of the service, so HTTPS with 0 stores 443. Another number is
    // stored as given, so HTTPS with 8443 stores 8443.
    struct Case {
        int32_t service;
        uint32_t port;
        uint32_t stored;
    } cases[] = {
        {kInternetServiceHttp, 0, 80},
        {kInternetServiceHttps, 0, 443},
        {kInternetServiceHttp, 8080, 8080},
        {kInternetServiceHttps, 8443, 8443},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        CNetClient client;
        // An HTTP connection only keeps its parameters; nothing is sent yet.
        ASSERT_TRUE(
            client.Connect("www.example.invalid", c.port, nullptr, nullptr, c.service, kAgent));
        EXPECT_EQ(client.m_port, c.stored);
        EXPECT_EQ(client.m_serviceType, c.service);
        CloseHandles(client);
    }
}

TEST_F(NetClientTest, FailuresSetLastErrorAndCloseTheHandles) {
    struct Case {
        const char* name;
        void (*faults)(FtpFaults&);
        const char* password;  // null: the right one
        std::string server;    // empty: the test server
        uint32_t error;
    } cases[] = {
        {"user refused", [](FtpFaults& f) { f.userReply = 530; }, nullptr, "",
         kErrorInternetIncorrectUserName},
        {"password refused", [](FtpFaults&) {}, "zle", "", kErrorInternetIncorrectPassword},
        {"server error", [](FtpFaults& f) { f.greeting = 421; }, nullptr, "",
         kErrorInternetExtendedError},
        {"nothing listening", [](FtpFaults&) {}, nullptr,
         "127.0.0.1:" + std::to_string(ClosedPort()), kErrorInternetCannotConnect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so the 530 set for the first row is not carried into the
        // password row.
        FtpFaults faults;
        c.faults(faults);
        m_server.SetFaults(faults);
        CNetClient client;
        // A marker that neither Connect nor the constructor would put there: it shows that a
        // failed Connect neither overwrites nor clears the field.
        client.m_server = "before";
        std::string server = c.server.empty() ? m_server.Address() : c.server;
        EXPECT_FALSE(client.Connect(server.c_str(), 0, m_server.User().c_str(),
                                    c.password ? c.password : m_server.Password().c_str(),
                                    kInternetServiceFtp, kAgent));
        EXPECT_EQ(client.m_lastError, c.error);
        // Closed (a leak would fail the sanitizer run) and not left dangling.
        EXPECT_EQ(client.m_hInternet, nullptr);
        EXPECT_EQ(client.m_hConnect, nullptr);
        EXPECT_EQ(client.m_hRequest, nullptr);
        EXPECT_EQ(client.m_server, "before");  // nothing stored
        EXPECT_EQ(client.m_user, "");
    }
    // Checked after the loop, so it covers the four rows together: none of them got as far as a
    // login.
    EXPECT_EQ(m_server.LoginCount(), 0);
}

TEST_F(NetClientTest, UnknownServiceTypeFails) {
    CNetClient client;
    EXPECT_FALSE(client.Connect(m_server.Address().c_str(), 0, "a", "b", 3, kAgent));
    // The user and password are made up too, but this error, not a login error, shows that the
    // service type 3 is what was refused.
    EXPECT_EQ(client.m_lastError, kErrorInvalidParameter);
    EXPECT_EQ(client.m_hInternet, nullptr);
    EXPECT_EQ(client.m_hConnect, nullptr);
}

TEST_F(NetClientTest, AbsentUserAndPasswordLeaveTheFieldsAlone) {
    CNetClient client;
    // A null user or password means "not given", so what the caller set earlier must survive a
    // successful Connect.
    client.m_user = "kept user";
    client.m_password = "kept password";
    ASSERT_TRUE(
        client.Connect("www.example.invalid", 0, nullptr, nullptr, kInternetServiceHttp, kAgent));
    EXPECT_EQ(client.m_user, "kept user");
    EXPECT_EQ(client.m_password, "kept password");
    CloseHandles(client);
}

TEST_F(NetClientTest, ConnectEmptiesBothLists) {
    CNetClient client;
    // Whatever is put in these lists before Connect is lost, so cookies and form fields have to be
    // added after it.
    client.m_cookies.push_back({"session", "abc", false});
    client.m_formFields.push_back({"a", "1", false});
    client.m_formFields.push_back({"photo", "/tmp/a.jpg", true});
    ASSERT_TRUE(client.Connect(m_server.Address().c_str(), 0, m_server.User().c_str(),
                               m_server.Password().c_str(), kInternetServiceFtp, kAgent));
    EXPECT_TRUE(client.m_cookies.empty());
    EXPECT_TRUE(client.m_formFields.empty());
    CloseHandles(client);
}

TEST_F(NetClientTest, DestructionClosesNoHandle) {
    auto client = std::make_unique<CNetClient>();
    ASSERT_TRUE(client->Connect(m_server.Address().c_str(), 0, m_server.User().c_str(),
                                m_server.Password().c_str(), kInternetServiceFtp, kAgent));
    // Copied out because the client's fields are gone after the reset, while the open handles
    // still have to be used and closed.
    InternetHandle internet = client->m_hInternet;
    InternetHandle connection = client->m_hConnect;
    client.reset();
    // The connection still works after its client is gone (a 550 answers the DELE).
    EXPECT_FALSE(FtpDeleteFile(connection, "missing.jpg"));
    // This error stands for a reply from the server, so the command did reach it over the old
    // connection.
    EXPECT_EQ(InternetLastError(), kErrorInternetExtendedError);
    // Destroying the client sent no QUIT, so the session was not ended behind the caller's back.
    EXPECT_EQ(m_server.Commands("QUIT").size(), 0u);
    EXPECT_TRUE(InternetCloseHandle(connection));
    EXPECT_TRUE(InternetCloseHandle(internet));
}

}  // namespace
