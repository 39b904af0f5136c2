// The words of a run, the same for every face, and the formatter that turns the run's events
// into the window's status line and bars.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/export_status.h"

class StatusView;

namespace status_text {
std::string Connecting();     // " Łączenie z serwerem..."
std::string ConnectFailed();  // " Błąd połączenia z serwerem!"
std::string SendingPhoto(const std::string& name, int number, int total);
std::string Sending(const std::string& name);  // an offers file
std::string NotSent(const std::string& nameOrPath);
std::string Deleting(const std::string& name);
std::string NotDeleted(const std::string& name);
std::string NotFound(const std::string& path);
std::string Done();       // " Eksport zakończony pomyślnie"
std::string Cancelled();  // " Eksport anulowany przez użytkownika..."
// "Do wysłania N plików (...)\nCzy kontynuować?"
std::string Confirmation(int files, uint32_t bytes);
}  // namespace status_text

// Drives a StatusView from the run's events, with the texts and bar values the export window
// has always shown: bar 1001 counts the files (and one step for the deletions), bar 1002 the
// thousands of bytes of the file in flight, or 0..10 for a deletion.
class WindowStatus : public ExportStatus {
  public:
    explicit WindowStatus(StatusView& view) : m_view(view) {}

    void Prepared(int files, uint32_t bytes) override;
    void Connecting() override;
    void ConnectFailed() override;
    void PhotoStarted(const std::string& name, int number, int total, uint64_t size) override;
    void BytesInFlight(uint64_t sent, uint64_t total) override;
    void PhotoEnded(const std::string& name, UploadOutcome outcome) override;
    void DeletionStarted(const std::string& name) override;
    void DeletionEnded(const std::string& name, DeletionOutcome outcome) override;
    void DeletionsDone() override;
    void OffersStarted(const std::string& remote, uint64_t size) override;
    void OffersEnded(const std::string& path, bool sent, bool found) override;
    void Finished(const ExportResult& result) override;

  private:
    void SetFileRange(int maximum);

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
