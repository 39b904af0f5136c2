// A window that both shows a run and answers its questions: the status view, the two
// questions and the run's input. RunExport(ExportWindow&) runs an export through one, with the
// standard formatter between the run's events and the view.
#pragma once

#include <string>
#include <vector>

#include "export/status_view.h"
#include "settings/export_settings.h"

class ExportWindow : public StatusView {
  public:
    // A Yes/No question owned by the window, with an empty caption; true for Yes.
    virtual bool Confirm(const std::string& text) = 0;
    // The second question, asked after the confirmation when the run would delete many of the
    // photos it sent earlier: caption "Uwaga!!!", "Nie" the default answer; true for Yes.
    virtual bool ConfirmMassDeletion(const std::string& text) = 0;
    // Whether to trust a server certificate that does not verify; No unless told.
    virtual bool TrustCertificate(const std::string&) { return false; }

    // The settings the run copies at its start.
    virtual ExportSettings Settings() const = 0;
    // The offers files picked for this run, in the order picked.
    virtual std::vector<std::string> OffersFiles() const = 0;
};
