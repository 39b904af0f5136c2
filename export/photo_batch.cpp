#include "export/photo_batch.h"

#include <cstdio>
#include <string>

#include "export/export_state.h"
#include "export/export_window.h"
#include "export/upload_item.h"

PhotoBatch::PhotoBatch(ExportWindow& window, std::vector<UploadItem*> items, int& started,
                       int total, int& finished)
    : m_window(window),
      m_items(std::move(items)),
      m_reported(m_items.size(), false),
      m_counted(m_items.size(), false),
      m_started(started),
      m_total(total),
      m_finished(finished) {}

std::vector<FtpBatchFile> PhotoBatch::Files() const {
    std::vector<FtpBatchFile> files;
    files.reserve(m_items.size());
    for (const UploadItem* item : m_items) files.push_back({item->name, item->path});
    return files;
}

std::vector<UploadItem*> PhotoBatch::Unfinished() const {
    std::vector<UploadItem*> out;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (!m_reported[i]) out.push_back(m_items[i]);
    return out;
}

void PhotoBatch::Started(std::size_t index) {
    if (!m_counted[index]) {
        m_counted[index] = true;
        ++m_started;
    }
    char counter[64];
    std::snprintf(counter, sizeof counter, " (Zdjęcie %d z %d)", m_started, m_total);
    m_window.SetStatusText(std::string(" Wysyłanie ") + m_items[index]->name + counter);
}

bool PhotoBatch::Finished(std::size_t index, UploadOutcome outcome) {
    UploadItem* item = m_items[index];
    m_reported[index] = true;
    m_window.SetTotalPos(++m_finished);
    if (outcome == UploadOutcome::kSent) {
        m_failuresInRow = 0;
        return true;
    }
    if (outcome != UploadOutcome::kCancelled)
        m_window.SetStatusText(std::string(" Nie udało się wysłać pliku ") + item->name);
    item->modTime = 0;  // a later run sends it
    ExportErrors.fetch_or(ErrPhotoSend, std::memory_order_relaxed);
    if (outcome != UploadOutcome::kNetworkFailure) {
        m_failuresInRow = 0;
        return true;
    }
    if (++m_failuresInRow < kDeadServerFailures) return true;
    m_gaveUp = true;
    return false;
}

void PhotoBatch::Progress(uint64_t sent, uint64_t total) {
    const int range = static_cast<int>(total / 1000), pos = static_cast<int>(sent / 1000);
    if (range != m_range) m_window.SetFileRange(m_range = range);
    if (pos != m_pos) m_window.SetFilePos(m_pos = pos);
}
