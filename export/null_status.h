// An ExportStatus that hears every event and shows nothing: for a run nobody watches (the dry
// run's preview, a benchmark).
#pragma once

#include "export/export_status.h"

class NullStatus : public ExportStatus {
  public:
    void Prepared(int, uint32_t) override {}
    void Connecting() override {}
    void ConnectFailed() override {}
    void PhotoStarted(const std::string&, int, int, uint64_t) override {}
    void BytesInFlight(uint64_t, uint64_t, uint64_t) override {}
    void PhotoEnded(const std::string&, UploadOutcome) override {}
    void DeletionStarted(const std::string&) override {}
    void DeletionEnded(const std::string&, DeletionOutcome) override {}
    void DeletionsDone() override {}
    void OffersStarted(const std::string&, uint64_t) override {}
    void OffersEnded(const std::string&, bool, bool) override {}
    void Finished(const ExportResult&) override {}
};
