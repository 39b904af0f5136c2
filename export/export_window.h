// What an export run needs of its window. The run calls these on its worker thread; an
// implementation hands the values to its own thread without making the worker wait, except
// for the confirmation question, which waits for the answer.
#pragma once

#include <string>
#include <vector>

#include "settings/export_settings.h"

class ExportWindow {
public:
    virtual ~ExportWindow() = default;

    // The status line (control 1011).
    virtual void SetStatusText(const std::string& text) = 0;
    // Overall progress in files (bar 1001).
    virtual void SetTotalRange(int maximum) = 0;
    virtual void SetTotalPos(int position) = 0;
    // Progress of the current file in thousands of bytes, or of a deletion on 0..10 (bar 1002).
    virtual void SetFileRange(int maximum) = 0;
    virtual void SetFilePos(int position) = 0;
    // A Yes/No question owned by the window, with an empty caption; true for Yes.
    virtual bool Confirm(const std::string& text) = 0;
    // The second question, asked after the confirmation when the run would delete many of the
    // photos it sent earlier: caption "Uwaga!!!", "Nie" the default answer; true for Yes.
    // There is no default: every face of the program must decide what an unattended answer is.
    virtual bool ConfirmMassDeletion(const std::string& text) = 0;

    // The settings the run copies at its start.
    virtual ExportSettings Settings() const = 0;
    // The offers files picked for this run, in the order picked.
    virtual std::vector<std::string> OffersFiles() const = 0;
};
