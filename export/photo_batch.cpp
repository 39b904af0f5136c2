/*
 * Presents a list of photos to a batch upload and passes the batch's events on to the books.
 * Files() keeps the order of m_items, so an index in a callback finds the right photo. After the
 * batch, Unfinished() and NotRenamedPhotos() hold what has not been booked.
 */
#include "export/photo_batch.h"

#include "export/export_status.h"
#include "export/photo_books.h"
#include "export/replace_whole.h"
#include "export/upload_item.h"

PhotoBatch::PhotoBatch(PhotoBooks& books, ExportStatus& status, std::vector<UploadItem*> items)
    : m_books(books), m_status(status), m_items(std::move(items)), m_reported(m_items.size()) {}

std::vector<FtpBatchFile> PhotoBatch::Files() const {
    std::vector<FtpBatchFile> files;
    files.reserve(m_items.size());
    for (const UploadItem* item : m_items) {
        files.push_back({item->name, item->path,
                         item->onServer ? std::string(item->name) + kPartSuffix : std::string()});
    }
    return files;
}

std::vector<UploadItem*> PhotoBatch::Unfinished() const {
    std::vector<UploadItem*> out;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (!m_reported[i]) out.push_back(m_items[i]);
    return out;
}

void PhotoBatch::Started(std::size_t index) { m_books.Started(*m_items[index]); }

bool PhotoBatch::Finished(std::size_t index, UploadOutcome outcome) {
    m_reported[index] = true;
    if (m_books.Ended(*m_items[index], outcome)) return true;
    // The photo itself is already booked; only the batch stops.
    m_gaveUp = true;
    return false;
}

bool PhotoBatch::NotRenamed(std::size_t index, bool sentWhole) {
    // Counts as reported, so Unfinished() leaves it out and it is not listed twice.
    m_reported[index] = true;
    m_notRenamed.emplace_back(m_items[index], sentWhole);
    return true;
}

void PhotoBatch::Progress(uint64_t sent, uint64_t total) { m_status.BytesInFlight(sent, total); }
