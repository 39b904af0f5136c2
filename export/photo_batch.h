// The photo phase over several FTP connections at once: the photos go out as a batch of the
// network layer, and each start and end is entered in the run's PhotoBooks as it comes. A
// changed photo goes under a temporary name and is renamed over the server's copy once whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "net/inet.h"

class ExportStatus;
class PhotoBooks;
struct UploadItem;

class PhotoBatch : public FtpBatchObserver {
  public:
    // `items`: the photos to send, in list order.
    PhotoBatch(PhotoBooks& books, ExportStatus& status, std::vector<UploadItem*> items);

    // The batch's files, for FtpUploadBatch.
    std::vector<FtpBatchFile> Files() const;
    // True when the batch stopped after files in a row that got no answer.
    bool GaveUp() const { return m_gaveUp; }
    // The photos that were not reported (never started, or cut off when the batch stopped).
    std::vector<UploadItem*> Unfinished() const;
    // The changed photos the server would not take or rename under their temporary names, not
    // entered in the books yet; true: the photo stands whole under its temporary name.
    const std::vector<std::pair<UploadItem*, bool>>& NotRenamedPhotos() const {
        return m_notRenamed;
    }

    void Started(std::size_t index) override;
    bool Finished(std::size_t index, UploadOutcome outcome) override;
    void Progress(uint64_t sent, uint64_t total) override;
    bool NotRenamed(std::size_t index, bool sentWhole) override;

  private:
    PhotoBooks& m_books;
    ExportStatus& m_status;
    const std::vector<UploadItem*> m_items;
    std::vector<bool> m_reported;
    std::vector<std::pair<UploadItem*, bool>> m_notRenamed;
    bool m_gaveUp = false;
};
