#include "export/photo_phase.h"

#include <algorithm>
#include <string>
#include <utility>

#include "export/export_result.h"
#include "export/export_state.h"
#include "export/export_status.h"
#include "export/photo_books.h"
#include "export/replace_whole.h"
#include "export/run_connection.h"
#include "export/send_whole.h"
#include "export/upload_file.h"
#include "export/upload_item.h"
#include "net/inet.h"

namespace {

// One batch of photos: the job each connection runs, and the books the run's thread keeps.
class PhotoBatch : public FtpBatchJob, public FtpBatchObserver {
  public:
    PhotoBatch(PhotoBooks& books, ExportStatus& status, const ExportResult& result,
               std::vector<UploadItem*> items)
        : m_books(books),
          m_status(status),
          m_result(result),
          m_items(std::move(items)),
          m_reported(m_items.size()),
          m_failures(m_items.size()) {
        for (const UploadItem* item : m_items) m_names.emplace_back(item->name);
    }

    const std::vector<std::string>& Names() const { return m_names; }
    // True when the batch stopped after files in a row that got no answer.
    bool GaveUp() const { return m_gaveUp; }
    // The photos not reported: never started, or cut off when the batch stopped.
    std::vector<UploadItem*> Unfinished() const {
        std::vector<UploadItem*> out;
        for (std::size_t i = 0; i < m_items.size(); ++i)
            if (!m_reported[i]) out.push_back(m_items[i]);
        return out;
    }

    // On a connection's thread: reads only what the run's thread leaves alone meanwhile.
    UploadOutcome Send(InternetHandle connection, std::size_t index,
                       TransferProgress& progress) override {
        const UploadItem& item = *m_items[index];
        // A photo sent before replaces the server's copy only once whole; should the server
        // lie about the rename, the photo may still replace its copy in place.
        const UploadOutcome outcome = item.onServer
                                          ? ReplaceWhole(connection, item.name, item.path,
                                                         RenameLie::kSendDirectly, &progress)
                                          : SendWhole(connection, item.name, item.path, &progress);
        // Read by the run's thread once the batch reports the end.
        m_failures[index] = outcome == UploadOutcome::kSent ? "" : LastUploadFailure();
        return outcome;
    }

    void Started(std::size_t index) override { m_books.Started(*m_items[index]); }
    bool Finished(std::size_t index, UploadOutcome outcome) override {
        m_reported[index] = true;
        if (m_books.Ended(*m_items[index], outcome, m_failures[index])) return true;
        m_gaveUp = true;
        return false;
    }
    void Progress(uint64_t sent, uint64_t total) override {
        m_status.BytesInFlight(sent, total, m_result.bytesSent + sent);
    }

  private:
    PhotoBooks& m_books;
    ExportStatus& m_status;
    const ExportResult& m_result;
    const std::vector<UploadItem*> m_items;
    std::vector<std::string> m_names;
    std::vector<bool> m_reported;
    std::vector<std::string> m_failures;  // why each photo did not go, from its connection
    bool m_gaveUp = false;
};

}  // namespace

void SendPhotos(RunConnection& connection, PhotoBooks& books, ExportStatus& status,
                const ExportResult& result, std::vector<UploadItem*> due, int connections) {
    while (!due.empty() && !Cancelled() && !connection.Gone()) {
        PhotoBatch batch(books, status, result, std::move(due));
        connections =
            std::max(1, FtpRunBatch(connection.Handle(), batch.Names(), connections, batch, batch));
        due = batch.Unfinished();
        if (!batch.GaveUp()) break;
        if (!connection.Gone()) connection.TryNewLogin();  // files in a row got no answer
    }
    for (UploadItem* item : due) books.NotTried(*item, connection.Gone() || !Cancelled());
}
