// The live progress line counts the bytes that went out, whether the photos go one at a time
// or several at once (the bar then holds the bytes of all the files in flight).
#include "app/console_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "export/export_state.h"

namespace {

// The bar's positions as a run reports them: "file" starts a file (its status text), a
// number is a position of bar 1002 in thousands of bytes.
struct Step {
    const char* file;  // null: a position
    int position;
};

// The last live line drawn after `steps`, for a run of three files of 1,000,000 bytes.
std::string LastLine(const std::vector<Step>& steps) {
    int pipe[2];
    EXPECT_EQ(::pipe2(pipe, O_NONBLOCK), 0);
    ConsoleWindow::Options options;
    options.yes = true;
    options.live = true;
    options.output = pipe[1];
    ExportSettings settings;
    SetDefaults(settings);
    ConsoleWindow window(settings, {}, options);
    PendingByteCount = 3'000'000;
    window.SetTotalRange(4);
    window.Confirm("Do wysłania 3 plików\nCzy kontynuować?");
    for (const Step& s : steps) {
        if (s.file)
            window.SetStatusText(std::string(" Wysyłanie ") + s.file);
        else
            window.SetFilePos(s.position);
    }
    window.Tick();
    ::close(pipe[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    ::close(pipe[0]);
    PendingByteCount = 0;
    return out.substr(out.rfind('\r') + 1);
}

TEST(ConsoleWindowTest, TheLineCountsWhatWentOutOverOneConnectionOrSeveral) {
    // 1,700,000 bytes sent is " 1.6 MB" (1.62 MiB, cut), of 3,000,000 (2.86 MiB) " 2.8 MB".
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"one file after another",
         {{"a.jpg", 0},
          {nullptr, 0},
          {nullptr, 600},
          {nullptr, 1000},
          {"b.jpg", 0},
          {nullptr, 0},
          {nullptr, 700}}},
        {"several at once: a and b in flight, a ends, c starts",
         {{"a.jpg", 0},
          {nullptr, 0},
          {"b.jpg", 0},
          {nullptr, 300},
          {nullptr, 1100},
          {nullptr, 100},
          {"c.jpg", 0},
          {nullptr, 400},
          {nullptr, 700}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string line = LastLine(c.steps);
        EXPECT_NE(line.find("| 1.6 MB z 2.8 MB |"), std::string::npos) << line;
    }
}

}  // namespace
