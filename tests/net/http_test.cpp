// The HTTP requests of the network client and the layer calls under them, against a real
// HTTP and HTTPS server on loopback that records every request byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/inet.h"
#include "net/net_client.h"
#include "tests/support/http_server.h"
#include "tests/support/loopback.h"
#include "tests/support/system_features.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"

namespace {

// Checks what CNetClient and the Internet and Http functions beneath it put on the wire, what they
// refuse, and which error code and handle they leave behind. A fixture sets up the layer and a
// client, the test connects and runs one or more operations, and the local server's record of
// received requests is compared with expected bytes. Refusals are checked from the same record,
// which must not show them. Time-outs and the CA file are set without a handle and so outlive a
// client, which is why the fixture restores them. Handles close from request to connection to
// session.
constexpr const char* kAgent = "Mozilla/4.0 (compatible; )";
// The boundary value itself begins with two dashes. A delimiter line in the body puts two more in
// front of it, which is why the part helpers below write four.
constexpr const char* kMultipartType =
    "multipart/form-data; boundary=--MULTI-PARTS-FORM-DATA-BOUNDARY";

using Request = bool (CNetClient::*)(const char*, const char*);
// Pairs a label for failure traces with a pointer to a CNetClient method, so one loop can run the
// same check on each kind of request.
struct Operation {
    const char* name;
    Request call;
};
// The order matters: the texts arrays in the failure tests are indexed in parallel with this
// table, and the HTTPS test expects requests 0, 1 and 2 to be Get, PostForm and PostMultipart.
const Operation kOperations[] = {
    {"Get", &CNetClient::Get},
    {"PostForm", &CNetClient::PostForm},
    {"PostMultipart", &CNetClient::PostMultipart},
};

// The text of the NetRequestError that the request throws; a marker when it throws none.
std::string Failure(CNetClient& client, Request call, const char* objectName) {
    // Only the exception's text is of interest, so the request's return value is dropped. The two
    // markers in parentheses differ from the texts the tests expect, so a missing or foreign
    // exception shows up as a plain mismatch.
    try {
        (client.*call)(objectName, nullptr);
    } catch (const NetRequestError& error) {
        return error.what();
    } catch (...) {
        return "(another exception)";
    }
    return "(no exception)";
}

// The parts of a multipart body, written out here by their formats.
std::string TextPart(const std::string& name, const std::string& value) {
    // A part is the delimiter line, one header, an empty line, the value and a line end. For name
    // "a" and value "1" that is 36 + 44 + 3 = 83 bytes.
    return "----MULTI-PARTS-FORM-DATA-BOUNDARY\r\nContent-Disposition: form-data; name=\"" + name +
           "\"\r\n\r\n" + value + "\r\n";
}
// The filename is the whole path as given, not just its last component. An unreadable file is
// expected as a part with empty content, so callers pass "" for it.
std::string FilePart(const std::string& name, const std::string& path, const std::string& content) {
    return "----MULTI-PARTS-FORM-DATA-BOUNDARY\r\nContent-Disposition: form-data; name=\"" + name +
           "\"; filename=\"" + path + "\"\r\n\r\n" + content + "\r\n";
}
// The last delimiter carries two extra dashes after the boundary: 34 characters, 2 dashes and a
// line end make 38 bytes. With no fields at all, this is the entire body.
const std::string kClosing = "----MULTI-PARTS-FORM-DATA-BOUNDARY--\r\n";

// The network layer with short time-outs and a client whose handles are closed at the end,
// in the holder's order.
class NetworkTest : public ::testing::Test {
  protected:
    // The time-outs belong to the layer and not to m_client, so they would carry over into later
    // tests if TearDown did not put the default values back.
    void SetUp() override {
        InternetTimeouts t;
        t.connectSeconds = 2;
        t.lowSpeedBytes = 1;
        t.lowSpeedSeconds = 5;
        InternetSetTimeouts(t);
        ASSERT_TRUE(InternetGlobalInit());
    }
    // Children go before parents: closing the connection also releases requests still open under
    // it, so m_hRequest has to be closed first or it would be closed twice. The fields are cleared
    // afterwards so that no stale handle stays in the client.
    void TearDown() override {
        for (InternetHandle* h :
             {&m_client.m_hRequest, &m_client.m_hConnect, &m_client.m_hInternet})
            if (*h) InternetCloseHandle(*h);
        m_client.m_hRequest = m_client.m_hConnect = m_client.m_hInternet = nullptr;
        InternetSetCaFile("");
        InternetSetTimeouts(InternetTimeouts{});
        InternetGlobalCleanup();
    }

    // The fatal assertion leaves only this helper, not the calling test, which carries on after a
    // failed connect. A server text that already holds "host:port" is passed with port 0.
    void Connect(const std::string& server, uint32_t port, int service) {
        ASSERT_TRUE(m_client.Connect(server.c_str(), port, nullptr, nullptr, service, kAgent))
            << m_client.m_lastError;
    }

    CNetClient m_client;
};

// Adds a plain HTTP server with its own record to each test. Connecting is left to the test,
// because some need a closed port, another server text or no connection at all.
class HttpTest : public NetworkTest {
  protected:
    void ConnectHttp() {
        Connect("127.0.0.1", static_cast<uint32_t>(m_server.Port()), kInternetServiceHttp);
    }
    // The last request the server received.
    HttpRecord Last() const {
        // Works on a copy of the server's list. With no request received it gives a blank record,
        // so the comparisons that follow fail normally instead of reading the back of an empty
        // vector.
        auto requests = m_server.Requests();
        return requests.empty() ? HttpRecord{} : requests.back();
    }

    HttpServer m_server;
};

// Both a null handle and one with all bits set must count as "no connection".
TEST_F(HttpTest, RequestsWithoutAConnectionFailBeforeOpening) {
    for (InternetHandle connection :
         {InternetHandle{nullptr}, reinterpret_cast<InternetHandle>(UINTPTR_MAX)}) {
        for (const Operation& op : kOperations) {
            SCOPED_TRACE(op.name);
            CNetClient client;
            client.m_hConnect = connection;
            // With a cookie waiting, the expected text also shows the order of the checks: the
            // connection is tested first, otherwise the failure would be the one about adding a
            // cookie.
            client.m_cookies.push_back({"s", "1", false});
            EXPECT_EQ(Failure(client, op.call, "/x"), "handle not opened...");
            EXPECT_EQ(client.m_hRequest, nullptr);
            // The all-ones value was never a real handle, so it is taken out before the client
            // goes out of scope.
            client.m_hConnect = nullptr;
        }
    }
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(HttpTest, GetSendsHttp10AndOneAcceptHeader) {
    ConnectHttp();
    // `sent` holds every Referer value expected in the request. An empty list means the header is
    // absent, which differs from a header with an empty value.
    struct Case {
        const char* referrer;
        std::vector<std::string> sent;
    } cases[] = {
        {nullptr, {}},
        {"http://portal.example/list?page=2", {"http://portal.example/list?page=2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.referrer ? c.referrer : "no referrer");
        ASSERT_TRUE(m_client.Get("/oferty?id=7&typ=dom", c.referrer));
        EXPECT_NE(m_client.m_hRequest, nullptr);
        EXPECT_EQ(HttpQueryStatusCode(m_client.m_hRequest), 200);
        HttpRecord r = Last();
        EXPECT_EQ(r.requestLine, "GET /oferty?id=7&typ=dom HTTP/1.0");
        EXPECT_EQ(r.Values("Accept"), std::vector<std::string>{"*/*"});
        EXPECT_EQ(r.Values("Referer"), c.sent);
        EXPECT_EQ(r.Header("User-Agent"), kAgent);
        EXPECT_EQ(r.Values("Cookie").size(), 0u);
        EXPECT_EQ(r.body, "");
    }
    // One request per case: nothing was repeated or sent on the side.
    EXPECT_EQ(m_server.Requests().size(), 2u);
}

TEST_F(HttpTest, FormBodiesGoOutByteForByte) {
    ConnectHttp();
    // Names and values are joined with = and & and get no percent-encoding, so the name "k=" with
    // the value "v w%41" gives "k==v w%41". In the last case 'd' is written as \x64, because a
    // plain d after \xF3 would be read as one more hex digit.
    struct Case {
        const char* name;
        std::vector<RequestParam> fields;
        std::string body;
    } cases[] = {
        {"two fields", {{"a", "1", false}, {"b", "2", false}}, "a=1&b=2"},
        {"no fields", {}, ""},
        {"& and = unchanged",
         {{"q", "x&y=z", false}, {"k=", "v w%41", false}},
         "q=x&y=z&k==v w%41"},
        {"a file entry sends its path", {{"photo", "/tmp/a b.jpg", true}}, "photo=/tmp/a b.jpg"},
        {"Windows-1250 bytes", {{"miasto", "\xA3\xF3\x64\x9F", false}}, "miasto=\xA3\xF3\x64\x9F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The client keeps its fields from one request to the next, so each case replaces the
        // whole list.
        m_client.m_formFields.assign(c.fields.begin(), c.fields.end());
        ASSERT_TRUE(m_client.PostForm("/form", nullptr));
        HttpRecord r = Last();
        EXPECT_EQ(r.requestLine, "POST /form HTTP/1.1");
        EXPECT_EQ(r.body, c.body);
        // Zero fields must still announce a length of 0 instead of leaving the header out.
        EXPECT_EQ(r.Header("Content-Length"), std::to_string(c.body.size()));
        EXPECT_EQ(r.Values("Content-Type"),
                  std::vector<std::string>{"application/x-www-form-urlencoded"});
        EXPECT_EQ(r.Values("Accept"), std::vector<std::string>{"*/*"});
    }
    EXPECT_EQ(m_server.Requests().size(), std::size(cases));
}

TEST_F(HttpTest, MultipartBodiesGoOutByteForByte) {
    ConnectHttp();
    TempDir dir;
    std::string empty = dir.Write("empty.jpg", "");
    std::string binary;
    // As 7 and 256 have no common factor, each run of 256 steps yields every byte value once, zero
    // bytes and line ends included. Text handling or a stop at a zero byte would change the body.
    for (int i = 0; i < 2500; ++i) binary += static_cast<char>(i * 7 % 256);
    // The content ends with a copy of the delimiter line. It is expected in the body unchanged,
    // like any other file bytes.
    binary += "\r\n----MULTI-PARTS-FORM-DATA-BOUNDARY\r\n";
    // A name in another code page where names are bytes (its bytes go out as they are).
    std::string photo = dir.Write(SystemHas(SystemFeature::kAnyByteInNames) ? "zdj\xEA"
                                                                              "cie 1.jpg"
                                                                            : "zdjęcie 1.jpg",
                                  binary);
    // 307,200 bytes, all different in position but not in value, so a lost or repeated block shows
    // in the length.
    std::string big(300 * 1024, 'j');
    std::string bigPath = dir.Write("big.jpg", big);
    std::string missing = dir / "missing.jpg";
    // A header block far above what a fixed allowance per part would hold.
    std::string longMissing = dir / std::string(7000, 'n');
    std::string longText(10000, 'x');

    // The first case is spelled out as a literal instead of being built by TextPart. It ties the
    // format to fixed bytes, while the other cases rely on the helpers.
    struct Case {
        const char* name;
        std::vector<RequestParam> fields;
        std::string body;
    } cases[] = {
        {"one text field",
         {{"a", "1", false}},
         "----MULTI-PARTS-FORM-DATA-BOUNDARY\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n"
         "1\r\n----MULTI-PARTS-FORM-DATA-BOUNDARY--\r\n"},
        {"no fields", {}, kClosing},
        {"a text part above 8192 bytes",
         {{"opis", longText, false}},
         TextPart("opis", longText) + kClosing},
        {"an empty file", {{"f", empty, true}}, FilePart("f", empty, "") + kClosing},
        {"a missing file keeps the body well-formed",
         {{"f", missing, true}, {"a", "1", false}},
         FilePart("f", missing, "") + TextPart("a", "1") + kClosing},
        {"a missing file with a very long path",
         {{"f", longMissing, true}},
         FilePart("f", longMissing, "") + kClosing},
        {"files and fields in order",
         {{"id", "7", false}, {"photo", photo, true}, {"big", bigPath, true}},
         TextPart("id", "7") + FilePart("photo", photo, binary) + FilePart("big", bigPath, big) +
             kClosing},
    };
    // 36 bytes of delimiter line, 44 of header with its empty line, 3 of value with line end and
    // 38 of closing. The HTTPS test uses the same 121 to recognise this body.
    EXPECT_EQ(cases[0].body.size(), 121u);
    EXPECT_EQ(kClosing.size(), 38u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_client.m_formFields.assign(c.fields.begin(), c.fields.end());
        ASSERT_TRUE(m_client.PostMultipart("/upload?x=1", nullptr));
        HttpRecord r = Last();
        EXPECT_EQ(r.requestLine, "POST /upload?x=1 HTTP/1.1");
        // Comparing inside EXPECT_TRUE keeps a failure message to two sizes; EXPECT_EQ would print
        // both bodies, up to several hundred kilobytes.
        EXPECT_TRUE(r.body == c.body) << r.body.size() << " bytes, expected " << c.body.size();
        EXPECT_EQ(r.Values("Content-Length"),
                  std::vector<std::string>{std::to_string(c.body.size())});
        EXPECT_EQ(r.Values("Content-Type"), std::vector<std::string>{kMultipartType});
        EXPECT_EQ(r.Values("Accept"), std::vector<std::string>{"*/*"});
        // An Expect header would ask the server for an interim answer before the body, so it must
        // be absent even for the large upload.
        EXPECT_EQ(r.Values("Expect").size(), 0u);
    }
    EXPECT_EQ(m_server.Requests().size(), std::size(cases));
}

// The operations report only that an answer came back. Callers that care about 404 or 500 have to
// read the status from m_hRequest themselves.
TEST_F(HttpTest, AnErrorStatusCountsAsSuccess) {
    ConnectHttp();
    for (const Operation& op : kOperations) {
        for (int status : {404, 500}) {
            SCOPED_TRACE(std::string(op.name) + " " + std::to_string(status));
            std::string path = "/status/" + std::to_string(status);
            EXPECT_TRUE((m_client.*op.call)(path.c_str(), nullptr));
            EXPECT_EQ(HttpQueryStatusCode(m_client.m_hRequest), status);
        }
    }
}

// CookieUrl works from the server, service and port fields alone, so no connection is needed. The
// default is judged per scheme: port 443 disappears under https but is written out under http, and
// port 80 the other way round. The query stays in the URL.
TEST(CookieUrlTest, PortOnlyOffTheSchemesDefault) {
    struct Case {
        int32_t service;
        uint32_t port;
        std::string url;
    } cases[] = {
        {kInternetServiceHttp, 80, "http://portal.example/a/b.php?x=1&y"},
        {kInternetServiceHttps, 443, "https://portal.example/a/b.php?x=1&y"},
        {kInternetServiceHttp, 8080, "http://portal.example:8080/a/b.php?x=1&y"},
        {kInternetServiceHttps, 8443, "https://portal.example:8443/a/b.php?x=1&y"},
        {kInternetServiceHttp, 443, "http://portal.example:443/a/b.php?x=1&y"},
        {kInternetServiceHttps, 80, "https://portal.example:80/a/b.php?x=1&y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CNetClient client;
        client.m_server = "portal.example";
        client.m_serviceType = c.service;
        client.m_port = c.port;
        EXPECT_EQ(client.CookieUrl("/a/b.php?x=1&y"), c.url);
    }
}

TEST_F(HttpTest, CookiesArriveInListOrderWithEveryRequest) {
    const std::string address = "127.0.0.1:" + std::to_string(m_server.Port());
    struct Case {
        const char* name;
        std::string server;
        uint32_t port;
        std::string cookieUrl;
    } cases[] = {
        // The port in the server text: m_port stays the default, so the URL has none.
        {"URL without port", address, 0, "http://" + address + "/app/page?id=1"},
        {"URL with port", "127.0.0.1", static_cast<uint32_t>(m_server.Port()),
         "http://" + address + "/app/page?id=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connect(c.server, c.port, kInternetServiceHttp);  // replaces the connection before
        EXPECT_EQ(m_client.CookieUrl("/app/page?id=1"), c.cookieUrl);
        // Assigned after Connect for each case, so both kinds of cookie URL are tried with the
        // same list.
        m_client.m_cookies = {{"session", "abc123", false}, {"lang", "pl", false}};
        for (const Operation& op : kOperations) {
            SCOPED_TRACE(op.name);
            ASSERT_TRUE((m_client.*op.call)("/app/page?id=1", nullptr));
            // The same two cookies are set for six requests in a row and still come out once each,
            // in one header: setting a name again replaces its value and keeps its place.
            EXPECT_EQ(Last().Values("Cookie"), std::vector<std::string>{"session=abc123; lang=pl"});
        }
    }
}

TEST_F(HttpTest, RefusedCookieFailsWithTheRequestOpen) {
    ConnectHttp();
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        // The first cookie is acceptable and the second holds a line break that would start a
        // header of its own. One refused entry is enough to stop the request before it is sent.
        m_client.m_cookies = {{"ok", "1", false}, {"bad", "x\r\nX-Injected: 1", false}};
        InternetHandle before = m_client.m_hRequest;
        EXPECT_EQ(Failure(m_client, op.call, "/x"), "add cookie failed...");
        EXPECT_EQ(InternetLastError(), kErrorInvalidParameter);
        EXPECT_NE(m_client.m_hRequest, nullptr);
        // The handle is new for each operation because the request is opened before its cookies
        // are added. The earlier one is not closed, so its value cannot be reused and the
        // comparison is reliable.
        EXPECT_NE(m_client.m_hRequest, before);
    }
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(HttpTest, EachRequestKeepsItsHandleAndLeavesEarlierOnesOpen) {
    ConnectHttp();
    ASSERT_TRUE(m_client.Get("/status/404", nullptr));
    // The next request overwrites m_hRequest, so the earlier handle has to be copied now to be
    // usable afterwards.
    InternetHandle first = m_client.m_hRequest;
    ASSERT_TRUE(m_client.Get("/a", nullptr));
    InternetHandle second = m_client.m_hRequest;
    EXPECT_NE(first, second);
    // The first is still open: the second request did not close it.
    EXPECT_EQ(HttpQueryStatusCode(first), 404);
    EXPECT_EQ(HttpQueryStatusCode(second), 200);
    // The holder closes m_hRequest, then the connection, which releases `first` (a leak or a
    // double release would fail the sanitizer run).
}

TEST_F(HttpTest, SendFailuresAndTheirTexts) {
    // Connecting succeeds although nobody listens on the port; the network is first tried when a
    // request is sent, and the error appears there.
    Connect("127.0.0.1", static_cast<uint32_t>(ClosedPort()), kInternetServiceHttp);
    // In the order of kOperations. The multipart text really has no dots at the end.
    const char* texts[] = {"request failed...", "request failed...", "request failed"};
    for (std::size_t i = 0; i < std::size(kOperations); ++i) {
        const Operation& op = kOperations[i];
        SCOPED_TRACE(op.name);
        m_client.m_formFields = {{"a", "1", false}};
        EXPECT_EQ(Failure(m_client, op.call, "/x"), texts[i]);
        EXPECT_EQ(InternetLastError(), kErrorInternetCannotConnect);
        EXPECT_NE(m_client.m_hRequest, nullptr);  // left for the caller to close
    }
}

class HttpsTest : public NetworkTest {
  protected:
    // Must stay declared before m_server: members are built in declaration order, and the server's
    // initializer reads the certificate and key from here.
    TestCertificates m_certs;
    HttpServer m_server{m_certs.ServerCert(), m_certs.ServerKey()};
};

TEST_F(HttpsTest, TrustedServerAnswersEveryRequestOverTls) {
    // Without this authority the same server is refused, as the next test shows.
    InternetSetCaFile(m_certs.CaFile());
    auto port = static_cast<uint32_t>(m_server.TlsPort());
    // The certificate has to hold for the numeric address and for the host name.
    for (const char* server : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(server);
        Connect(server, port, kInternetServiceHttps);
        EXPECT_EQ(m_client.CookieUrl("/p"),
                  std::string("https://") + server + ":" + std::to_string(port) + "/p");
        m_client.m_cookies = {{"s", "1", false}};
        m_client.m_formFields = {{"a", "1", false}};
        for (const Operation& op : kOperations) {
            SCOPED_TRACE(op.name);
            EXPECT_TRUE((m_client.*op.call)("/p", nullptr));
            EXPECT_EQ(HttpQueryStatusCode(m_client.m_hRequest), 200);
        }
    }
    auto requests = m_server.Requests();
    // Two server names times three operations. The assertion is fatal because the lines below
    // index into the list.
    ASSERT_EQ(requests.size(), 6u);
    for (const HttpRecord& r : requests) {
        EXPECT_TRUE(r.tls) << r.requestLine;
        EXPECT_EQ(r.Header("Cookie"), "s=1") << r.requestLine;
    }
    EXPECT_EQ(requests[0].requestLine, "GET /p HTTP/1.0");
    EXPECT_EQ(requests[1].body, "a=1");
    EXPECT_EQ(requests[2].body.size(), 121u);
}

TEST_F(HttpsTest, CertificatesThatDoNotHoldAreRefused) {
    HttpServer otherName(m_certs.OtherNameCert(), m_certs.OtherNameKey());
    HttpServer expired(m_certs.ExpiredCert(), m_certs.ExpiredKey());
    // Each case breaks one thing only. The first two servers are checked against the right
    // authority, so just the name or the date is wrong; the last two use the good server, so just
    // the authority is.
    struct Case {
        const char* name;
        const HttpServer* server;
        std::string caFile;
        uint32_t error;
    } cases[] = {
        {"certificate for another host name", &otherName, m_certs.CaFile(),
         kErrorInternetSecCertCnInvalid},
        {"expired certificate", &expired, m_certs.CaFile(), kErrorInternetSecCertDateInvalid},
        {"unknown authority", &m_server, m_certs.UnknownCaFile(), kErrorInternetInvalidCa},
        {"the system's authorities", &m_server, "", kErrorInternetInvalidCa},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before Connect, so the case's connection and its requests all run under this
        // authority.
        InternetSetCaFile(c.caFile);
        Connect("127.0.0.1", static_cast<uint32_t>(c.server->TlsPort()), kInternetServiceHttps);
        const char* texts[] = {"request failed...", "request failed...", "request failed"};
        for (std::size_t i = 0; i < std::size(kOperations); ++i) {
            SCOPED_TRACE(kOperations[i].name);
            EXPECT_EQ(Failure(m_client, kOperations[i].call, "/p"), texts[i]);
            EXPECT_EQ(InternetLastError(), c.error) << InternetLastErrorText();
            EXPECT_NE(m_client.m_hRequest, nullptr);
        }
        // Verification fails during the handshake, so no request line, cookie or body may have
        // reached the server.
        EXPECT_TRUE(c.server->Requests().empty());
    }
}

// The layer's own rules under the client.
class HttpLayerTest : public HttpTest {
  protected:
    // The base set-up must come first, since ConnectHttp needs the initialised layer.
    void SetUp() override {
        HttpTest::SetUp();
        ConnectHttp();
    }
    // Opens a request directly on the client's connection, bypassing the client's own operations.
    // The accept list ends with a null pointer. The handle is noted for TearDown, which closes it,
    // so tests must not close it themselves; a failed open is noted too, as null.
    InternetHandle Open(const char* verb, const char* path) {
        static const char* const kAll[] = {"*/*", nullptr};
        InternetHandle h = HttpOpenRequest(m_client.m_hConnect, verb, path, nullptr, nullptr, kAll,
                                           kInternetFlagKeepConnection);
        EXPECT_NE(h, nullptr) << InternetLastErrorText();
        m_requests.push_back(h);
        return h;
    }
    // These requests go before the base class closes the connection, which would release them and
    // leave the handles here dangling.
    void TearDown() override {
        for (InternetHandle h : m_requests) {
            if (h) {
                EXPECT_TRUE(InternetCloseHandle(h));
            }
        }
        HttpTest::TearDown();
    }
    std::vector<InternetHandle> m_requests;
};

TEST_F(HttpLayerTest, HeaderModifiers) {
    InternetHandle h = Open("GET", "/h");
    // Gives 0 when the line was taken and the layer's error code otherwise, so each step below is
    // a single comparison.
    auto add = [h](const std::string& line, uint32_t modifiers) {
        return HttpAddRequestHeaders(h, line.data(), line.size(), modifiers) ? 0u
                                                                             : InternetLastError();
    };
    // Replace alone needs an existing header; it does not create one.
    EXPECT_EQ(add("X-A: 1\r\n", kHttpAddReqFlagReplace), kErrorHttpHeaderNotFound);
    EXPECT_EQ(add("X-A: 1\r\n", kHttpAddReqFlagAddIfNew), 0u);
    // Header names compare without regard to case, so x-a is found as X-A and the value 9 is
    // dropped.
    EXPECT_EQ(add("x-a: 9\r\n", kHttpAddReqFlagAddIfNew), kErrorHttpHeaderAlreadyExists);
    EXPECT_EQ(add("X-A: 2\r\n", kHttpAddReqFlagReplace), 0u);
    // One call may carry several lines, and without modifiers a repeated name is simply added
    // again.
    EXPECT_EQ(add("X-B: 1\r\nX-B: 2\r\n", 0), 0u);
    EXPECT_EQ(add("X-B:\r\n", kHttpAddReqFlagReplace), 0u);  // removes both
    // The line end is optional, and Replace together with Add creates the header when there is
    // nothing to replace.
    EXPECT_EQ(add("X-C: 3", kHttpAddReqFlagReplace | kHttpAddReqFlagAdd), 0u);
    // Replaces the value that Open supplied through its accept list.
    EXPECT_EQ(add("Accept: text/plain\r\n", kHttpAddReqFlagReplace), 0u);
    EXPECT_EQ(add("no colon\r\n", 0), kErrorInvalidParameter);
    // A lone carriage return inside a line refuses the whole call, so neither X-D nor X-E is kept.
    EXPECT_EQ(add("X-D: a\rX-E: b\r\n", 0), kErrorInvalidParameter);
    ASSERT_TRUE(HttpSendRequest(h, nullptr, 0, nullptr, 0)) << InternetLastErrorText();
    HttpRecord r = Last();
    EXPECT_EQ(r.requestLine, "GET /h HTTP/1.1");
    // The history was 1, then a refused 9, then 2, so a single value 2 remains.
    EXPECT_EQ(r.Values("X-A"), std::vector<std::string>{"2"});
    EXPECT_EQ(r.Values("X-B").size(), 0u);
    EXPECT_EQ(r.Values("X-C"), std::vector<std::string>{"3"});
    EXPECT_EQ(r.Values("X-D").size(), 0u);
    EXPECT_EQ(r.Values("Accept"), std::vector<std::string>{"text/plain"});
}

TEST_F(HttpLayerTest, CookiesGoToTheirHostAndFolder) {
    const std::string base = "http://127.0.0.1:" + std::to_string(m_server.Port());
    // The folder comes from the URL: this cookie belongs to /app/, and the path attribute in the
    // data does not widen it, as the request for "/" below shows.
    ASSERT_TRUE(InternetSetCookie((base + "/app/page?x=1").c_str(), "a", "1; path=/"));
    ASSERT_TRUE(InternetSetCookie("http://127.0.0.1/app/", "b", "2"));          // any port
    // With a null name, the data supplies both name and value as "c=3". An empty name, in
    // contrast, is refused further down.
    ASSERT_TRUE(InternetSetCookie("https://127.0.0.1/app/x", nullptr, "c=3"));  // either scheme
    ASSERT_TRUE(InternetSetCookie("http://localhost/app/page", "d", "4"));      // another host
    ASSERT_TRUE(InternetSetCookie("http://127.0.0.1/other/x", "e", "5"));
    ASSERT_TRUE(InternetSetCookie("http://127.0.0.1/app/y", "a", "9"));  // replaces a's value
    // Folders match on whole components: /app and /app/sub get the cookies of /app/, but
    // /application does not. Cookie a was set first and keeps first place after its value changed
    // to 9.
    struct Case {
        const char* path;
        std::vector<std::string> cookie;
    } cases[] = {
        {"/app/sub?q=1", {"a=9; b=2; c=3"}},
        {"/app", {"a=9; b=2; c=3"}},
        {"/application", {}},
        {"/other/y", {"e=5"}},
        {"/", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        InternetHandle h = Open("GET", c.path);
        ASSERT_TRUE(HttpSendRequest(h, nullptr, 0, nullptr, 0)) << InternetLastErrorText();
        EXPECT_EQ(Last().Values("Cookie"), c.cookie);
    }

    // Faults in the URL and faults in the name or data give different codes. The URL must have an
    // http or https scheme and a host, and no user part.
    struct Refusal {
        const char* url;
        const char* name;
        const char* data;
        uint32_t error;
    } refusals[] = {
        {"ftp://127.0.0.1/x", "a", "1", kErrorInternetInvalidUrl},
        {"127.0.0.1/x", "a", "1", kErrorInternetInvalidUrl},
        {"http:///x", "a", "1", kErrorInternetInvalidUrl},
        {"http://user@127.0.0.1/x", "a", "1", kErrorInternetInvalidUrl},
        {nullptr, "a", "1", kErrorInternetInvalidUrl},
        {"http://127.0.0.1/x", "a b", "1", kErrorInvalidParameter},
        {"http://127.0.0.1/x", "a=b", "1", kErrorInvalidParameter},
        {"http://127.0.0.1/x", "", "1", kErrorInvalidParameter},
        {"http://127.0.0.1/x", "a", "1\n", kErrorInvalidParameter},
        {"http://127.0.0.1/x", "a", nullptr, kErrorInvalidParameter},
    };
    for (const Refusal& c : refusals) {
        // Null pointers are swapped for a word here, since building a std::string from null is
        // undefined.
        SCOPED_TRACE(std::string(c.url ? c.url : "null") + " " + (c.name ? c.name : "null"));
        EXPECT_FALSE(InternetSetCookie(c.url, c.name, c.data));
        EXPECT_EQ(InternetLastError(), c.error);
    }
}

// A body sent in pieces follows a fixed sequence: HttpSendRequestEx, any number of writes,
// HttpEndRequest. Writing or ending before the start fails with a state error and leaves the
// request usable.
TEST_F(HttpLayerTest, RequestsUsedOutOfOrder) {
    InternetHandle post = Open("POST", "/p");
    EXPECT_FALSE(InternetWriteFile(post, "abc", 3, nullptr));
    EXPECT_EQ(InternetLastError(), kErrorInternetIncorrectHandleState);
    EXPECT_FALSE(HttpEndRequest(post));
    EXPECT_EQ(InternetLastError(), kErrorInternetIncorrectHandleState);

    // A Content-Length that the body written does not match is refused before sending.
    const std::string length = "Content-Length: 4\r\n";
    ASSERT_TRUE(HttpAddRequestHeaders(post, length.data(), length.size(), kHttpAddReqFlagAddIfNew));
    ASSERT_TRUE(HttpSendRequestEx(post));
    // Starting twice, or sending whole while a piecewise body is open, is refused without
    // disturbing that body: the write below still succeeds.
    EXPECT_FALSE(HttpSendRequestEx(post));
    EXPECT_EQ(InternetLastError(), kErrorInternetIncorrectHandleState);
    EXPECT_FALSE(HttpSendRequest(post, nullptr, 0, nullptr, 0));
    EXPECT_EQ(InternetLastError(), kErrorInternetIncorrectHandleState);
    std::size_t written = 0;
    EXPECT_TRUE(InternetWriteFile(post, "abc", 3, &written));
    EXPECT_EQ(written, 3u);
    // Three bytes were written against an announced four, so the end fails and nothing is sent.
    EXPECT_FALSE(HttpEndRequest(post));
    EXPECT_EQ(InternetLastError(), kErrorInvalidParameter);
    // Begun again, the body is whole this time.
    ASSERT_TRUE(HttpSendRequestEx(post));
    // The earlier "abc" is gone and counting starts afresh: 2 + 2 bytes now match the announced 4.
    EXPECT_TRUE(InternetWriteFile(post, "ab", 2, nullptr));
    EXPECT_TRUE(InternetWriteFile(post, "cd", 2, nullptr));
    EXPECT_TRUE(HttpEndRequest(post)) << InternetLastErrorText();

    InternetHandle get = Open("GET", "/g");
    // A GET may not carry a body, not even one byte.
    EXPECT_FALSE(HttpSendRequest(get, nullptr, 0, "x", 1));
    EXPECT_EQ(InternetLastError(), kErrorInvalidParameter);

    // Each row has one bad argument. Space and line breaks in the path are URL errors, while a
    // wrong verb, version or flag is a parameter error.
    struct BadOpen {
        const char* verb;
        const char* path;
        const char* version;
        uint32_t flags;
        uint32_t error;
    } bad[] = {
        {"PUT", "/x", nullptr, 0, kErrorInvalidParameter},
        {"GET", "/x y", nullptr, 0, kErrorInternetInvalidUrl},
        {"GET", "/x\r\nHost: evil", nullptr, 0, kErrorInternetInvalidUrl},
        {"GET", "/x", "HTTP/2", 0, kErrorInvalidParameter},
        {"GET", "/x", nullptr, 0x1, kErrorInvalidParameter},
    };
    for (const BadOpen& c : bad) {
        SCOPED_TRACE(std::string(c.verb) + " " + c.path);
        EXPECT_EQ(HttpOpenRequest(m_client.m_hConnect, c.verb, c.path, c.version, nullptr, nullptr,
                                  c.flags),
                  nullptr);
        EXPECT_EQ(InternetLastError(), c.error);
    }
    // The session handle is valid but of the wrong kind, since a request needs a connection; this
    // has its own error code.
    EXPECT_EQ(HttpOpenRequest(m_client.m_hInternet, "GET", "/", nullptr, nullptr, nullptr, 0),
              nullptr);
    EXPECT_EQ(InternetLastError(), kErrorInternetIncorrectHandleType);

    auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);  // only the whole body went out
    EXPECT_EQ(requests[0].body, "abcd");
    // The length given by the test is used once and not joined by a second, computed one.
    EXPECT_EQ(requests[0].Values("Content-Length"), std::vector<std::string>{"4"});
    EXPECT_EQ(requests[0].Values("Content-Type").size(), 0u);  // none asked for
}

}  // namespace
