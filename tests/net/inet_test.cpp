/*
 * Drives the FTP client calls against a test server and compares two views of each scenario: the
 * result and last error that the caller gets, and the commands, logins and files that the server
 * recorded. The fixture opens a session, LogIn hangs a connection on it, and Store runs a whole
 * upload through open, write and close. Failures are provoked by handing the server a set of
 * faults before the call that should meet them. The last error belongs to the latest failing call,
 * so it is read before another client call can replace it. Time limits are checked as well,
 * because a correct error that arrives too late also counts as a failure.
 */
#include "net/inet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/ftp_fixture.h"
#include "tests/support/loopback.h"
#include "tests/support/system_features.h"

namespace {

using Clock = std::chrono::steady_clock;

// Gives fractional seconds, so that limits such as 1.5 can be compared directly. The steady clock
// keeps a change of the system time from upsetting the measurement.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The stop callback takes no arguments, so its flag has to live outside the fixture. It is atomic
// because one test raises it from a second thread while a write is blocked.
std::atomic<bool> g_stop{false};
bool StopRequested() { return g_stop.load(); }

// Owns one session and at most one connection per test. File handles are not tracked here: whoever
// opens one closes it.
class InetTest : public FtpTest {
  protected:
    // The base set-up runs first. The stop flag is cleared here because it outlives a single test:
    // left raised, it would cancel the next transfer that polls it.
    void SetUp() override {
        FtpTest::SetUp();
        g_stop = false;
        m_session = InternetOpen("test agent");
        ASSERT_NE(m_session, nullptr);
    }
    // Closes in the reverse order of opening. A test that closes the connection itself must set
    // m_connection to null, otherwise it would be closed a second time here.
    void TearDown() override {
        if (m_connection) {
            EXPECT_TRUE(InternetCloseHandle(m_connection));
        }
        EXPECT_TRUE(InternetCloseHandle(m_session));
        FtpTest::TearDown();
    }

    // Connects and logs in to the test server; the handle is closed at the end of the test.
    void LogIn() {
        // Port 0 leaves the choice to the port inside the address text.
        m_connection =
            InternetConnect(m_session, m_server.Address().c_str(), 0, m_server.User().c_str(),
                            m_server.Password().c_str(), kInternetServiceFtp);
        ASSERT_NE(m_connection, nullptr) << InternetLastErrorText();
    }

    // Stores `bytes` as `name`; true when the server confirmed the file.
    bool Store(const std::string& name, const std::string& bytes,
               FtpTransferType type = FtpTransferType::kBinary) {
        InternetHandle file = FtpOpenFile(m_connection, name, type);
        if (!file) return false;
        std::size_t written = 0;
        // A write that reports fewer bytes than were given counts as a failure, even if the call
        // itself returned true.
        bool ok = InternetWriteFile(file, bytes.data(), bytes.size(), &written) &&
                  written == bytes.size();
        // The close stands first so that it runs even after a failed write. With the operands
        // swapped, && would skip it, and the file left open would block the next transfer or
        // deletion on this connection.
        return InternetCloseHandle(file) && ok;
    }

    // Begins with default faults, so each call replaces the earlier set instead of adding to it.
    // The parameter is a plain function pointer, so only lambdas without captures fit.
    void SetFault(void (*edit)(FtpFaults&)) {
        FtpFaults faults;
        edit(faults);
        m_server.SetFaults(faults);
    }

    InternetHandle m_session = nullptr;
    InternetHandle m_connection = nullptr;
};

TEST_F(InetTest, OneLoginServesEveryTransferAndDeletion) {
    LogIn();
    // The size is 307217 bytes, deliberately not a multiple of 1024. In the fill, i * 7 alone
    // would repeat every 256 bytes; i / 251 shifts it, so byte 0 is 0 but byte 256 is 1, and a
    // lost or doubled block shows up in the comparison.
    std::string big(300 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    EXPECT_TRUE(Store("a.jpg", "first"));
    EXPECT_TRUE(Store("b.jpg", big));
    // An upload without a single data byte must still succeed and leave a file, which the later
    // deletion of c.jpg relies on.
    EXPECT_TRUE(Store("c.jpg", ""));
    EXPECT_TRUE(FtpDeleteFile(m_connection, "a.jpg")) << InternetLastErrorText();
    EXPECT_TRUE(Store("a.jpg", "again"));
    EXPECT_TRUE(FtpDeleteFile(m_connection, "c.jpg"));

    EXPECT_EQ(m_server.Files(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(m_server.ReadFile("a.jpg"), "again");
    EXPECT_EQ(m_server.ReadFile("b.jpg"), big);
    // Four uploads and two deletions share one login.
    EXPECT_EQ(m_server.LoginCount(), 1);
    EXPECT_EQ(m_server.Commands("USER").size(), 1u);
    EXPECT_EQ(m_server.Commands("STOR"),
              (std::vector<std::string>{"STOR a.jpg", "STOR b.jpg", "STOR c.jpg", "STOR a.jpg"}));
    EXPECT_EQ(m_server.Commands("DELE"), (std::vector<std::string>{"DELE a.jpg", "DELE c.jpg"}));
    EXPECT_TRUE(m_server.Commands("CWD").empty());
    EXPECT_FALSE(m_server.Commands("EPSV").empty());  // passive mode
}

// A 530 is read according to the command it answers: after USER it blames the user name, after
// PASS the password. Other refusals, such as 421 or 500, become the general server error.
TEST_F(InetTest, RefusedLoginsGiveTheirCodes) {
    struct Case {
        const char* name;
        void (*faults)(FtpFaults&);
        const char* password;  // null: the right one
        uint32_t error;
    } cases[] = {
        {"530 to USER", [](FtpFaults& f) { f.userReply = 530; }, nullptr,
         kErrorInternetIncorrectUserName},
        {"wrong password", [](FtpFaults&) {}, "zle-haslo", kErrorInternetIncorrectPassword},
        {"530 to PASS", [](FtpFaults& f) { f.passReply = 530; }, nullptr,
         kErrorInternetIncorrectPassword},
        {"421 greeting", [](FtpFaults& f) { f.greeting = 421; }, nullptr,
         kErrorInternetExtendedError},
        {"500 to USER", [](FtpFaults& f) { f.userReply = 500; }, nullptr,
         kErrorInternetExtendedError},
        {"421 to PASS", [](FtpFaults& f) { f.passReply = 421; }, nullptr,
         kErrorInternetExtendedError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh faults in each turn keep one case's reply from leaking into the next.
        FtpFaults faults;
        c.faults(faults);
        m_server.SetFaults(faults);
        auto start = Clock::now();
        InternetHandle h = InternetConnect(
            m_session, m_server.Address().c_str(), 0, m_server.User().c_str(),
            c.password ? c.password : m_server.Password().c_str(), kInternetServiceFtp);
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(InternetLastError(), c.error) << InternetLastErrorText();
        // This is shorter than the 2 s connect time-out, so the error has to come from the
        // server's reply and not from a timer running out.
        EXPECT_LT(SecondsSince(start), 1.5);
        if (h) InternetCloseHandle(h);  // a failure of the test already
    }
    EXPECT_EQ(m_server.LoginCount(), 0);
}

TEST_F(InetTest, NetworkFailuresHaveTheirOwnCodes) {
    // Supplies a port where a connection gets no greeting. It is declared outside the loop so that
    // the port stays taken while the cases run.
    SilentListener silent;
    // The three cases fail at successive stages: resolving the name, connecting, and waiting for
    // the greeting. The .invalid domain is reserved, so that name cannot belong to a real host.
    struct Case {
        const char* name;
        std::string server;
        uint32_t error;
    } cases[] = {
        {"nothing listening", "127.0.0.1:" + std::to_string(ClosedPort()),
         kErrorInternetCannotConnect},
        {"name not resolved", "no-such-host.invalid", kErrorInternetNameNotResolved},
        {"no greeting", "127.0.0.1:" + std::to_string(silent.Port()), kErrorInternetTimeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto start = Clock::now();
        InternetHandle h =
            InternetConnect(m_session, c.server.c_str(), 0, "ovr", "x", kInternetServiceFtp);
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(InternetLastError(), c.error) << InternetLastErrorText();
        EXPECT_LT(SecondsSince(start), 4.0);  // the connect time-out is 2 s
        if (h) InternetCloseHandle(h);        // a failure of the test already
    }
}

// A port argument other than 0 beats the port in the text: the third case names a closed port in
// the text and still logs in through the argument. An out-of-range port has two errors: 70000 in
// the text is an invalid URL, while 70000 as the argument is an invalid parameter.
TEST_F(InetTest, ServerTextAndPort) {
    std::string port = std::to_string(m_server.Port());
    struct Case {
        std::string server;
        uint32_t port;
        uint32_t error;  // 0: logs in
    } cases[] = {
        {m_server.Address(), 0, 0},
        {"127.0.0.1", static_cast<uint32_t>(m_server.Port()), 0},
        {"127.0.0.1:" + std::to_string(ClosedPort()), static_cast<uint32_t>(m_server.Port()), 0},
        {"127.0.0.1", static_cast<uint32_t>(ClosedPort()), kErrorInternetCannotConnect},
        {"", 0, kErrorInternetInvalidUrl},
        {"127.0.0.1:", 0, kErrorInternetInvalidUrl},
        {"127.0.0.1:70000", 0, kErrorInternetInvalidUrl},
        {"user@127.0.0.1:" + port, 0, kErrorInternetInvalidUrl},
        {"127.0.0.1/x:" + port, 0, kErrorInternetInvalidUrl},
        {"127.0.0.1:" + port, 70000, kErrorInvalidParameter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server + " port " + std::to_string(c.port));
        InternetHandle h =
            InternetConnect(m_session, c.server.c_str(), c.port, m_server.User().c_str(),
                            m_server.Password().c_str(), kInternetServiceFtp);
        EXPECT_EQ(h != nullptr, c.error == 0);
        if (c.error) {
            EXPECT_EQ(InternetLastError(), c.error) << InternetLastErrorText();
        }
        if (h) {
            EXPECT_TRUE(InternetCloseHandle(h));
        }
    }
    // Only the first three cases log in; the others fail before or during connecting.
    EXPECT_EQ(m_server.LoginCount(), 3);
}

TEST_F(InetTest, UnsafeNamesAreRefusedBeforeAnythingIsSent) {
    LogIn();
    // Beyond path parts and separators, these hold control characters. A line break matters most,
    // because FTP commands end at one: "a\r\nDELE b" sent as it stands would reach the server as
    // two commands.
    const char* names[] = {"",     ".",    "..",        "a/b.jpg", "/a.jpg", "a\\b", "a\r\nDELE b",
                           "a\nb", "a\rb", "tab\there", "\x01",    "del\x7f"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FtpOpenFile(m_connection, name, FtpTransferType::kBinary), nullptr);
        EXPECT_EQ(InternetLastError(), kErrorInvalidName);
        EXPECT_FALSE(FtpDeleteFile(m_connection, name));
        EXPECT_EQ(InternetLastError(), kErrorInvalidName);
    }
    // The error codes alone would not show whether something had been sent first, so the server's
    // own record is checked too.
    EXPECT_TRUE(m_server.Commands("STOR").empty());
    EXPECT_TRUE(m_server.Commands("DELE").empty());
    EXPECT_TRUE(m_server.Files().empty());
}

TEST_F(InetTest, NamesArriveAsGiven) {
    LogIn();
    // Several of these characters have a meaning in URLs: '%' starts an escape, '#' a fragment,
    // and ";type=a" selects text mode in an FTP URL. They must reach the server as ordinary parts
    // of the name.
    std::vector<std::string> names = {"a b.jpg",        "100%.jpg",  "x#y=z.jpg", "f;type=a.jpg",
                                      "zdjęcie ąż.jpg", "-dash.jpg", ".hidden"};
    // '?' is no character of a Windows name: the test could not read the server's copy.
    if (SystemHas(SystemFeature::kAnyByteInNames)) names.push_back("x#y?z.jpg");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Each file holds its own name, so content stored under the wrong name is noticed.
        EXPECT_TRUE(Store(name, name)) << InternetLastErrorText();
        EXPECT_EQ(m_server.ReadFile(name), name);
    }
    // The count would fall short if two names ended up as the same file.
    EXPECT_EQ(m_server.Files().size(), names.size());
    for (const std::string& name : names)
        EXPECT_TRUE(FtpDeleteFile(m_connection, name.c_str())) << name;
    EXPECT_TRUE(m_server.Files().empty());
}

TEST_F(InetTest, TextModeSendsTypeA) {
    LogIn();
    EXPECT_TRUE(Store("offers.txt", "line 1\nline 2\n", FtpTransferType::kAscii))
        << InternetLastErrorText();
    EXPECT_EQ(m_server.ReadFile("offers.txt"), "line 1\nline 2\n");
    // The mixed line ends would change if binary mode translated them.
    EXPECT_TRUE(Store("photo.jpg", "\r\n\n", FtpTransferType::kBinary));
    EXPECT_EQ(m_server.ReadFile("photo.jpg"), "\r\n\n");
    auto types = m_server.Commands("TYPE");
    // This has to be fatal, since the next lines index the list.
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0], "TYPE A");
    EXPECT_EQ(types[1], "TYPE I");
}

// A size given at opening is a promise: too few or too many bytes must make the transfer fail, yet
// leave the connection usable for the next file.
TEST_F(InetTest, TheAnnouncedSizeIsHeldTo) {
    LogIn();
    struct Case {
        const char* name;
        std::size_t announced;
        std::size_t written;
        bool sent;
    } cases[] = {
        {"as announced", 5000, 5000, true},
        {"two whole hand-offs", 128 * 1024, 128 * 1024, true},
        {"fewer bytes", 128 * 1024, 100 * 1024, false},
        {"more bytes", 64 * 1024, 65 * 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes(c.written, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
        InternetHandle file = FtpOpenFile(m_connection, "sized.jpg", FtpTransferType::kBinary,
                                          nullptr, static_cast<int64_t>(c.announced));
        ASSERT_NE(file, nullptr) << InternetLastErrorText();
        bool ok = true;
        // Writes in pieces of 1024 bytes: 5000 bytes make four full pieces and a last one of 904.
        // The loop stops at the first refused write.
        for (std::size_t at = 0; at < bytes.size() && ok; at += 1024) {
            std::size_t n = std::min<std::size_t>(1024, bytes.size() - at);
            ok = InternetWriteFile(file, bytes.data() + at, n, nullptr);
        }
        // Missing bytes can only be noticed here, because until the close more could still follow.
        // Surplus bytes may be refused by a write or by the close; the test accepts either.
        ok = InternetCloseHandle(file) && ok;
        EXPECT_EQ(ok, c.sent) << InternetLastErrorText();
        if (c.sent) {
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing up to 128 KiB of binary
            // data.
            EXPECT_TRUE(m_server.ReadFile("sized.jpg") == bytes);
        }
        ASSERT_TRUE(Store("after.jpg", "x")) << InternetLastErrorText();  // the connection is fine
    }
}

// The refusal already appears at opening, so the caller gets no file handle to write to or close.
// The same login then serves the next upload.
TEST_F(InetTest, RefusedStorIsAServerError) {
    LogIn();
    SetFault([](FtpFaults& f) { f.storRefused = {"refused.jpg"}; });
    EXPECT_EQ(FtpOpenFile(m_connection, "refused.jpg", FtpTransferType::kBinary), nullptr);
    EXPECT_EQ(InternetLastError(), kErrorInternetExtendedError) << InternetLastErrorText();
    EXPECT_TRUE(Store("fine.jpg", "x"));
    EXPECT_EQ(m_server.LoginCount(), 1);
}

TEST_F(InetTest, DeleteRefusedIsAServerErrorAndKeepsTheConnection) {
    LogIn();
    ASSERT_TRUE(Store("a.jpg", "a"));
    SetFault([](FtpFaults& f) { f.deleRefused = {"a.jpg"}; });
    EXPECT_FALSE(FtpDeleteFile(m_connection, "a.jpg"));
    EXPECT_EQ(InternetLastError(), kErrorInternetExtendedError) << InternetLastErrorText();
    EXPECT_FALSE(FtpDeleteFile(m_connection, "missing.jpg"));  // a real 550
    EXPECT_EQ(InternetLastError(), kErrorInternetExtendedError) << InternetLastErrorText();
    EXPECT_TRUE(m_server.HasFile("a.jpg"));
    // Default faults make the server behave normally again, which shows that the refusal has left
    // the connection usable.
    m_server.SetFaults({});
    EXPECT_TRUE(FtpDeleteFile(m_connection, "a.jpg"));
    EXPECT_FALSE(m_server.HasFile("a.jpg"));
    EXPECT_EQ(m_server.LoginCount(), 1);
}

TEST_F(InetTest, DeleteOnALostConnectionIsANetworkFailure) {
    LogIn();
    ASSERT_TRUE(Store("a.jpg", "a"));
    SetFault([](FtpFaults& f) { f.deleClosed = {"a.jpg"}; });
    EXPECT_FALSE(FtpDeleteFile(m_connection, "a.jpg"));
    EXPECT_EQ(InternetLastError(), kErrorInternetConnectionAborted) << InternetLastErrorText();
    m_server.SetFaults({});
    // The next call logs in again by itself.
    EXPECT_TRUE(FtpDeleteFile(m_connection, "a.jpg")) << InternetLastErrorText();
    // One login comes from LogIn and the second from the deletion that found the connection gone.
    EXPECT_EQ(m_server.LoginCount(), 2);
}

TEST_F(InetTest, DroppedDataConnectionFailsTheTransfer) {
    LogIn();
    // The server drops the data connection after 1000 of the 204800 bytes.
    SetFault([](FtpFaults& f) { f.dropAfter = 1000; });
    EXPECT_FALSE(Store("a.jpg", std::string(200 * 1024, 'x')));
    // Saved at once for the check and its message. Either code is accepted, because the break may
    // be reported as a server reply or as a lost connection.
    uint32_t error = InternetLastError();
    EXPECT_TRUE(error == kErrorInternetExtendedError || error == kErrorInternetConnectionAborted)
        << error << " " << InternetLastErrorText();
    // A failed upload can leave a cut-off file under the final name, so a caller has to delete or
    // replace it.
    EXPECT_EQ(m_server.ReadFile("a.jpg"), std::string(1000, 'x'));  // what the server kept
    m_server.SetFaults({});
    EXPECT_TRUE(FtpDeleteFile(m_connection, "a.jpg")) << InternetLastErrorText();
    EXPECT_TRUE(Store("b.jpg", "b"));
}

// Early writes may succeed while buffers still take the data, so the failure is allowed to come
// from any write or from the close. In both cases the time-out must still be the last error after
// closing.
TEST_F(InetTest, StalledTransferTimesOut) {
    LogIn();
    SetFault([](FtpFaults& f) { f.stallAfter = 0; });
    std::string block(64 * 1024, 's');
    auto start = Clock::now();
    InternetHandle file = FtpOpenFile(m_connection, "stall.jpg", FtpTransferType::kBinary);
    ASSERT_NE(file, nullptr) << InternetLastErrorText();
    bool ok = true;
    for (int i = 0; i < 16 * 16 && ok; ++i)  // 16 MB, more than the socket buffers hold
        ok = InternetWriteFile(file, block.data(), block.size(), nullptr);
    ok = InternetCloseHandle(file) && ok;
    EXPECT_FALSE(ok);
    EXPECT_EQ(InternetLastError(), kErrorInternetTimeout) << InternetLastErrorText();
    EXPECT_LT(SecondsSince(start), 10.0);  // the 2 s limit on a speed averaged over 5 s
}

TEST_F(InetTest, CancelEndsABlockedWriteWithinASecond) {
    LogIn();
    // The server takes the equivalent of one block and then stops reading, so a later write blocks
    // once the buffers are full.
    SetFault([](FtpFaults& f) { f.stallAfter = 64 * 1024; });
    std::string block(64 * 1024, 'c');
    InternetHandle file =
        FtpOpenFile(m_connection, "stall.jpg", FtpTransferType::kBinary, &StopRequested);
    ASSERT_NE(file, nullptr) << InternetLastErrorText();
    // Holds raw clock ticks, since an atomic integer can be passed between threads without a lock.
    std::atomic<int64_t> stopAt{0};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // The time is taken before the flag is raised, so the measured delay cannot come out
        // shorter than the real one.
        stopAt = Clock::now().time_since_epoch().count();
        g_stop = true;
    });
    bool ok = true;
    // The 64 MiB bound only ends the loop if cancelling fails; normally the first refused write
    // ends it.
    for (int i = 0; i < 1024 && ok; ++i)
        ok = InternetWriteFile(file, block.data(), block.size(), nullptr);
    // Taken before the join, so that waiting for the thread is not counted as delay. The join then
    // guarantees that stopAt has been written before it is read below.
    Clock::time_point returned = Clock::now();
    canceller.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(InternetLastError(), kErrorInternetOperationCancelled) << InternetLastErrorText();
    // The handle still has to be closed after a cancelled write, and the close reports failure as
    // well.
    EXPECT_FALSE(InternetCloseHandle(file));
    double late =
        std::chrono::duration<double>(returned.time_since_epoch() - Clock::duration(stopAt.load()))
            .count();
    EXPECT_LT(late, 1.0);
    // The abandoned transfer took the control connection with it; deletion logs in again.
    g_stop = false;
    EXPECT_TRUE(FtpDeleteFile(m_connection, "stall.jpg")) << InternetLastErrorText();
    EXPECT_FALSE(m_server.HasFile("stall.jpg"));
}

// The stop callback is also consulted while closing. A successful write therefore does not mean
// that the file has arrived; only a successful close does.
TEST_F(InetTest, CancelBeforeClosingAbandonsTheFile) {
    LogIn();
    InternetHandle file =
        FtpOpenFile(m_connection, "a.jpg", FtpTransferType::kBinary, &StopRequested);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(InternetWriteFile(file, "abc", 3, nullptr));
    g_stop = true;
    EXPECT_FALSE(InternetCloseHandle(file));
    EXPECT_EQ(InternetLastError(), kErrorInternetOperationCancelled);
}

// Null gives the invalid handle error, while a live handle of the wrong kind gives the incorrect
// type error. An unsupported service number or a line break in the user name is an invalid
// parameter.
TEST_F(InetTest, HandleMisuse) {
    LogIn();
    EXPECT_FALSE(InternetCloseHandle(nullptr));
    EXPECT_EQ(InternetLastError(), kErrorInvalidHandle);
    EXPECT_EQ(FtpOpenFile(nullptr, "a.jpg", FtpTransferType::kBinary), nullptr);
    EXPECT_EQ(InternetLastError(), kErrorInvalidHandle);
    EXPECT_EQ(FtpOpenFile(m_session, "a.jpg", FtpTransferType::kBinary), nullptr);
    EXPECT_EQ(InternetLastError(), kErrorInternetIncorrectHandleType);
    EXPECT_FALSE(InternetWriteFile(m_connection, "x", 1, nullptr));
    EXPECT_EQ(InternetLastError(), kErrorInternetIncorrectHandleType);
    EXPECT_EQ(
        InternetConnect(m_connection, m_server.Address().c_str(), 0, "a", "b", kInternetServiceFtp),
        nullptr);
    EXPECT_EQ(InternetLastError(), kErrorInternetIncorrectHandleType);
    EXPECT_EQ(InternetConnect(m_session, m_server.Address().c_str(), 0, "a", "b", 3), nullptr);
    EXPECT_EQ(InternetLastError(), kErrorInvalidParameter);
    EXPECT_EQ(InternetConnect(m_session, m_server.Address().c_str(), 0, "a\r\nDELE x", "b",
                              kInternetServiceFtp),
              nullptr);
    EXPECT_EQ(InternetLastError(), kErrorInvalidParameter);

    // One remote file at a time per connection.
    InternetHandle file = FtpOpenFile(m_connection, "a.jpg", FtpTransferType::kBinary);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(FtpOpenFile(m_connection, "b.jpg", FtpTransferType::kBinary), nullptr);
    EXPECT_EQ(InternetLastError(), kErrorFtpTransferInProgress);
    // Deletion is refused too while a file is open, even for another reason than its name: the
    // connection serves one operation at a time until the file is closed.
    EXPECT_FALSE(FtpDeleteFile(m_connection, "a.jpg"));
    EXPECT_EQ(InternetLastError(), kErrorFtpTransferInProgress);
    // Closing without any write completes the upload as an empty file.
    EXPECT_TRUE(InternetCloseHandle(file));
    EXPECT_EQ(m_server.ReadFile("a.jpg"), "");
}

// A file handle outlives its connection but can no longer do anything. The caller still closes it,
// and that close returns false because the upload was not completed.
TEST_F(InetTest, ClosingTheConnectionFirstAbandonsTheFile) {
    LogIn();
    InternetHandle file = FtpOpenFile(m_connection, "a.jpg", FtpTransferType::kBinary);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(InternetWriteFile(file, "abc", 3, nullptr));
    EXPECT_TRUE(InternetCloseHandle(m_connection));
    // Keeps TearDown from closing the same handle again.
    m_connection = nullptr;
    EXPECT_FALSE(InternetWriteFile(file, "abc", 3, nullptr));
    EXPECT_EQ(InternetLastError(), kErrorInternetIncorrectHandleState);
    EXPECT_FALSE(InternetCloseHandle(file));
    EXPECT_EQ(InternetLastError(), kErrorInternetIncorrectHandleState);
}

TEST_F(InetTest, ClosingWaitsForQuitOnlyBriefly) {
    InternetTimeouts t = InternetGetTimeouts();
    // The two limits are set far apart so that the elapsed time tells which one the close used.
    // With 1 s for closing it stays below the 2 s checked later; waiting for a normal response
    // would take 10 s.
    t.responseSeconds = 10;
    t.closeSeconds = 1;
    InternetSetTimeouts(t);
    LogIn();
    ASSERT_TRUE(Store("a.jpg", "a"));
    SetFault([](FtpFaults& f) { f.quitSilent = true; });
    auto start = Clock::now();
    // An unanswered QUIT does not make the close fail.
    EXPECT_TRUE(InternetCloseHandle(m_connection));
    m_connection = nullptr;
    EXPECT_LT(SecondsSince(start), 2.0);
    EXPECT_EQ(m_server.Commands("QUIT").size(), 1u);
}

// The host cannot be resolved, yet a handle comes back, so nothing is looked up at this point. The
// handle is of a different kind from an FTP connection, and FTP calls refuse it.
TEST_F(InetTest, HttpConnectionKeepsItsParametersWithoutConnecting) {
    InternetHandle h = InternetConnect(m_session, "no-such-host.invalid", 0, nullptr, nullptr,
                                       kInternetServiceHttps);
    EXPECT_NE(h, nullptr);
    EXPECT_EQ(FtpOpenFile(h, "a.jpg", FtpTransferType::kBinary), nullptr);
    EXPECT_EQ(InternetLastError(), kErrorInternetIncorrectHandleType);
    if (h) {
        EXPECT_TRUE(InternetCloseHandle(h));
    }
}

TEST_F(InetTest, OnlineCheck) { EXPECT_EQ(InternetAttemptConnect(), 0u); }

TEST_F(InetTest, TheServerGivesTheSizeOfAFile) {
    LogIn();
    ASSERT_TRUE(Store("a.jpg", std::string(70001, 'a')));
    ASSERT_TRUE(Store("empty.xml", ""));
    // Starts at 1 so that the 0 expected for the empty file must really have been written by the
    // call.
    uint64_t size = 1;
    EXPECT_TRUE(FtpGetFileSize(m_connection, "a.jpg", &size)) << InternetLastErrorText();
    EXPECT_EQ(size, 70001u);
    EXPECT_TRUE(FtpGetFileSize(m_connection, "empty.xml", &size)) << InternetLastErrorText();
    EXPECT_EQ(size, 0u);

    struct Case {
        const char* what;
        // The last number is the reply the server gives to that command line; in the dropped
        // connection case it is 0 and no reply comes.
        FtpFaults::AtCommand fault;  // line empty: none
        std::string name;
        uint32_t error;
        long reply;  // FtpLastReplyCode after a refusal
    } cases[] = {
        {"no such file", {}, "missing.jpg", kErrorInternetExtendedError, 550},
        {"SIZE unknown to the server",
         {"SIZE a.jpg", 0, 502},
         "a.jpg",
         kErrorInternetExtendedError,
         502},
        {"the connection dropped",
         {"SIZE a.jpg", 0, 0},
         "a.jpg",
         kErrorInternetConnectionAborted,
         0},
        {"an unsafe name", {}, "../a.jpg", kErrorInvalidName, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpFaults faults;
        if (!c.fault.line.empty()) faults.atCommand = {c.fault};
        m_server.SetFaults(faults);
        // An arbitrary marker: a failed call must leave the caller's variable as it was.
        size = 12345;
        EXPECT_FALSE(FtpGetFileSize(m_connection, c.name, &size));
        EXPECT_EQ(InternetLastError(), c.error) << InternetLastErrorText();
        EXPECT_EQ(size, 12345u);
        // Only a server refusal has a command and a reply code to check. In the other rows the 0
        // in reply is not compared.
        if (c.error == kErrorInternetExtendedError) {
            EXPECT_EQ(FtpLastRefusedCommand(), "SIZE");
            EXPECT_EQ(FtpLastReplyCode(), c.reply);
        }
    }
}

// Different refusals share one general error, so the reply code is what tells them apart. In FTP a
// 4xx reply such as 450 is temporary and may pass on a retry, while a 5xx reply such as 550 is
// permanent.
TEST_F(InetTest, ARefusalKeepsItsReplyCode) {
    LogIn();
    ASSERT_TRUE(Store("busy.jpg", "b"));
    ASSERT_TRUE(Store("p.xml.part", "p"));
    FtpFaults faults;
    faults.atCommand = {{"DELE busy.jpg", 0, 450}, {"RNTO p.xml", 0, 553}};
    m_server.SetFaults(faults);
    EXPECT_FALSE(FtpDeleteFile(m_connection, "busy.jpg"));
    EXPECT_EQ(InternetLastError(), kErrorInternetExtendedError);
    EXPECT_EQ(FtpLastRefusedCommand(), "DELE");
    EXPECT_EQ(FtpLastReplyCode(), 450);
    EXPECT_TRUE(m_server.HasFile("busy.jpg"));
    EXPECT_FALSE(FtpDeleteFile(m_connection, "missing.jpg"));
    EXPECT_EQ(FtpLastReplyCode(), 550);
    // Renaming takes two commands, RNFR and then RNTO. The recorded command shows that the second
    // one was refused.
    EXPECT_FALSE(FtpRenameFile(m_connection, "p.xml.part", "p.xml"));
    EXPECT_EQ(FtpLastRefusedCommand(), "RNTO");
    EXPECT_EQ(FtpLastReplyCode(), 553);
}

TEST_F(InetTest, ADataConnectionThatNeverOpensIsANetworkFailure) {
    for (const char* mode : {"refuse", "drop"}) {
        SCOPED_TRACE(mode);
        // Each mode gets its own server, so the command record and the files start empty.
        FtpServer server;
        // Written straight into the server's directory, because an upload would put a STOR into
        // the record that must stay empty. The temporary stream closes at the end of the
        // statement, so the bytes are on disk before the server needs them.
        std::ofstream(server.Root() / "a.jpg", std::ios::binary) << "the earlier copy";
        FtpFaults faults;
        faults.pasvDead = mode;
        server.SetFaults(faults);
        InternetHandle connection =
            InternetConnect(m_session, server.Address().c_str(), 0, server.User().c_str(),
                            server.Password().c_str(), kInternetServiceFtp);
        ASSERT_NE(connection, nullptr) << InternetLastErrorText();
        EXPECT_EQ(FtpOpenFile(connection, "a.jpg", FtpTransferType::kBinary), nullptr);
        // Not a refusal: the server never got as far as the STOR.
        EXPECT_TRUE(InternetIsNetworkError(InternetLastError()))
            << InternetLastError() << " " << InternetLastErrorText();
        // Together with the next two checks this shows that a failure before STOR leaves the
        // earlier copy whole.
        EXPECT_FALSE(FtpFileAccepted(connection));
        EXPECT_TRUE(server.Commands("STOR").empty());
        EXPECT_EQ(server.ReadFile("a.jpg"), "the earlier copy");
        // This connection is not in m_connection, so TearDown would not close it. It is closed
        // here while its server still exists.
        EXPECT_TRUE(InternetCloseHandle(connection));
    }
}

}  // namespace
