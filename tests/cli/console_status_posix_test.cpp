// The live progress line shows the bytes the run says went out, whether the photos go one at a
// time or several at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/console_status.h"
#include "net/inet.h"

namespace {

// A run's events for the line: a file starts (`file` set), or the bytes in flight are `sent` and
// the run's bytes so far `runSent`.
struct Step {
    const char* file;  // null: bytes in flight
    uint64_t sent;
    uint64_t runSent;
};

// The last live line drawn after `steps`, for a run of three files of 1,000,000 bytes.
std::string LastLine(const std::vector<Step>& steps) {
    int pipe[2];
    EXPECT_EQ(::pipe2(pipe, O_NONBLOCK), 0);
    ConsoleStatus::Options options;
    options.yes = true;
    options.live = true;
    options.output = pipe[1];
    ConsoleStatus status(options);
    status.Prepared(3, 3'000'000);
    status.Confirm("Do wysłania 3 plików\nCzy kontynuować?");
    int number = 0;
    for (const Step& s : steps) {
        if (s.file)
            status.PhotoStarted(s.file, ++number, 3, 1'000'000);
        else
            status.BytesInFlight(s.sent, 1'000'000, s.runSent);
    }
    status.Tick();
    ::close(pipe[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    ::close(pipe[0]);
    return out.substr(out.rfind('\r') + 1);
}

TEST(ConsoleStatusTest, TheLineShowsTheBytesTheRunReports) {
    // 1,700,000 bytes sent is " 1.6 MB" (1.62 MiB, cut), of 3,000,000 (2.86 MiB) " 2.8 MB". The
    // run counts what went out; the line shows it, whatever the files in flight do.
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"one file after another",
         {{"a.jpg", 0, 0},
          {nullptr, 600'000, 600'000},
          {nullptr, 1'000'000, 1'000'000},
          {"b.jpg", 0, 1'000'000},
          {nullptr, 700'000, 1'700'000}}},
        {"several at once: a and b in flight, a ends, c starts",
         {{"a.jpg", 0, 0},
          {"b.jpg", 0, 0},
          {nullptr, 1'100'000, 1'100'000},
          {nullptr, 100'000, 1'100'000},
          {"c.jpg", 0, 1'100'000},
          {nullptr, 700'000, 1'700'000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string line = LastLine(c.steps);
        EXPECT_NE(line.find("| 1.6 MB z 2.8 MB |"), std::string::npos) << line;
    }
}

// A photo whose STOR got no answer says so on its line, --verbose or not; a refused one names
// itself, its reason coming in the run's details.
TEST(ConsoleStatusTest, ATimedOutPhotoSaysHowLongTheServerWasGiven) {
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_NONBLOCK), 0);
    ConsoleStatus::Options options;
    options.yes = true;
    options.output = pipe[1];
    ConsoleStatus status(options);
    InternetTimeouts timeouts;
    timeouts.responseSeconds = 17;
    InternetSetTimeouts(timeouts);
    status.PhotoStarted("cisza.jpg", 1, 2, 10);
    status.PhotoEnded("cisza.jpg", UploadOutcome::kTimedOut);
    status.PhotoStarted("odmowa.jpg", 2, 2, 10);
    status.PhotoEnded("odmowa.jpg", UploadOutcome::kRefused);
    InternetSetTimeouts(InternetTimeouts{});
    ::close(pipe[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    ::close(pipe[0]);
    EXPECT_NE(
        out.find("Nie udało się wysłać pliku cisza.jpg (serwer nie odpowiedział w ciągu 17 s)\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("Nie udało się wysłać pliku odmowa.jpg\n"), std::string::npos) << out;
}

}  // namespace
