// The photo phase over several FTP connections at once: the photos go out as a batch of the
// network layer, and this keeps the run's books as they end (records, error bits, the window's
// status line and bars). A photo's result is the same as when photos go one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/inet.h"

class ExportWindow;
struct UploadItem;

class PhotoBatch : public FtpBatchObserver {
public:
    // `items`: the photos to send, in list order. `started` counts the photos started so far
    // in the run (the status line's k), `total` is the run's photo count (its T).
    PhotoBatch(ExportWindow& window, std::vector<UploadItem*> items, int& started, int total,
               int& finished);

    // The batch's files, for FtpUploadBatch.
    std::vector<FtpBatchFile> Files() const;
    // True when the batch stopped after files in a row that got no answer.
    bool GaveUp() const { return m_gaveUp; }
    // The photos that were not reported (never started, or cut off when the batch stopped).
    std::vector<UploadItem*> Unfinished() const;

    void Started(std::size_t index) override;
    bool Finished(std::size_t index, UploadOutcome outcome) override;
    void Progress(uint64_t sent, uint64_t total) override;

private:
    ExportWindow& m_window;
    const std::vector<UploadItem*> m_items;
    std::vector<bool> m_reported;
    std::vector<bool> m_counted;  // already counted in m_started (a photo may start again)
    int& m_started;
    const int m_total;
    int& m_finished;
    int m_failuresInRow = 0;
    bool m_gaveUp = false;
    int m_range = -1, m_pos = -1;  // the bar's values last shown
};

// Files in a row that got no answer before a run tries the server with a new login.
inline constexpr int kDeadServerFailures = 3;
