// The window's formatter: drives a StatusView from the run's events, with the texts and bar
// values the export window has always shown: bar 1001 counts the files (and one step for the
// deletions), bar 1002 the thousands of bytes of the file in flight, or 0..10 for a deletion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/export_status.h"

class StatusView;

class WindowStatus : public ExportStatus {
  public:
    explicit WindowStatus(StatusView& view) : m_view(view) {}

    void Prepared(int files, uint32_t bytes) override;
    void Connecting() override;
    void ConnectFailed() override;
    void PhotoStarted(const std::string& name, int number, int total, uint64_t size) override;
    void BytesInFlight(uint64_t sent, uint64_t total, uint64_t runSent) override;
    void PhotoEnded(const std::string& name, UploadOutcome outcome) override;
    void DeletionStarted(const std::string& name) override;
    void DeletionEnded(const std::string& name, DeletionOutcome outcome) override;
    void DeletionsDone() override;
    void OffersStarted(const std::string& remote, uint64_t size) override;
    void OffersEnded(const std::string& path, bool sent, bool found) override;
    void Finished(const ExportResult& result) override;

  private:
    void SetFileRange(int maximum);
    // A file starts alone: the bar starts from nothing.
    void RestartFileBar();

    StatusView& m_view;
    struct InFlight {
        std::string name;
        int number;
    };
    std::vector<InFlight> m_inFlight;  // photos started and not ended, oldest first
    int m_photoTotal = 0;
    int m_photosStarted = 0;
    int m_photosEnded = 0;
    int m_totalPos = 0;
    int m_fileRange = -1;  // bar 1002's range as last set
    uint64_t m_lastSent = 0;
    float m_thousands = 0;  // bar 1002's position, added up block by block
    int m_offersHandled = 0;
};
