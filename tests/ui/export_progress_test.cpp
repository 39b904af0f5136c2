// What the main window's bars get from a run's reports.
#include "ui/export_progress.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(ExportProgress, TheBarOfAFileUnder1000BytesIsStillEmptyUntilTheRunMovesOn) {
    // One object carries through the whole table, so the steps must run in this order: the total's
    // move to 2 fills the bar only because a range of 0 came before it.
    ExportProgress progress;
    struct Step {
        const char* what;
        std::function<void()> report;
        int fileMax, filePos;  // what the file bar shows
    } steps[] = {
        {"a photo of 5000 bytes",
         [&] {
             progress.SetFileRange(5);
             progress.SetFilePos(0);
         },
         5, 0},
        {"half of it sent", [&] { progress.SetFilePos(2); }, 5, 2},
        {"a photo of 500 bytes",
         [&] {
             // 500 bytes make 0 whole thousands, and Take() has to give 0 of 1 for that.
             progress.SetFileRange(0);
             progress.SetFilePos(0);
         },
         1, 0},
        {"its only block sent", [&] { progress.SetFilePos(0); }, 1, 0},
        {"the total moves past it", [&] { progress.SetTotalPos(2); }, 1, 1},
        {"the next small file",
         [&] {
             // The bar stands at 1 of 1 here, so the new range must empty it again.
             progress.SetFileRange(0);
             progress.SetFilePos(0);
         },
         1, 0},
        {"a deletion",
         [&] {
             // A range above 0 passes through unchanged, full without any move of the total.
             progress.SetFileRange(10);
             progress.SetFilePos(10);
         },
         10, 10},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.report();
        const ExportProgress::Snapshot s = progress.Take();
        EXPECT_EQ(s.fileMax, step.fileMax);
        EXPECT_EQ(s.filePos, step.filePos);
    }
}

}  // namespace
