// The live progress line's text; every expected figure is worked out by hand in the comments.
#include "cli/progress_line.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressLineTest, Texts) {
    struct Case {
        const char* what;
        ProgressFigures f;
        std::size_t columns;
        std::string line;
    } cases[] = {
        // 1.5 MiB in 2 s: 768 KiB/s; 3.5 MiB left take 4.67 s, shown as 5.
        {"running",
         {3, 10, 1572864, 5242880, 2.0, "IMG_1.jpg", false},
         200,
         "Plik 3 z 10 | 1.5 MB z 5 MB | 768 KB/s | pozostało 0:05 | IMG_1.jpg"},
        {"too early for a rate",
         {1, 10, 1572864, 5242880, 0.2, "IMG_1.jpg", false},
         200,
         "Plik 1 z 10 | 1.5 MB z 5 MB | -- B/s | pozostało --:-- | IMG_1.jpg"},
        {"nothing sent yet",
         {1, 2, 0, 5242880, 3.0, "a.jpg", false},
         200,
         "Plik 1 z 2 | 0 B z 5 MB | -- B/s | pozostało --:-- | a.jpg"},
        // 1000 B/s with 3 601 000 bytes left: 3601 s. 3 602 000 B is 3.4 MiB, cut not rounded.
        {"hours left",
         {1, 1, 1000, 3602000, 1.0, "", false},
         200,
         "Plik 1 z 1 | 1 000 B z 3.4 MB | 1 000 B/s | pozostało 1:00:01"},
        // 300 KiB in 1.2 s: 250 KiB/s; the time taken is rounded up.
        {"finished",
         {4, 4, 307200, 307200, 1.2, "", true},
         200,
         "Plik 4 z 4 | 300 KB z 300 KB | 250 KB/s | czas 0:02"},
        {"finished with nothing sent",
         {0, 0, 0, 0, 0.1, "", true},
         200,
         "Plik 0 z 0 | 0 B z 0 B | czas 0:01"},
        // A narrow terminal: 19 characters for 20 columns.
        {"cut", {3, 10, 1572864, 5242880, 2.0, "IMG_1.jpg", false}, 20, "Plik 3 z 10 | 1.5 M"},
        // Characters, not bytes: "ł" and "Ł" count once each.
        {"cut in a Polish name",
         {1, 1, 0, 0, 0, "Łódź.jpg", false},
         55,
         "Plik 1 z 1 | 0 B z 0 B | -- B/s | pozostało --:-- | Łó"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ProgressLineText(c.f, c.columns), c.line);
    }
}

TEST(ProgressLineTest, Durations) {
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0:00"},     {59, "0:59"},      {60, "1:00"},
        {3599, "59:59"}, {3600, "1:00:00"}, {90061, "25:01:01"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(DurationText(seconds), text) << seconds;
}

}  // namespace
