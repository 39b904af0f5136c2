// The one message that closes an export run with problems, built from ExportErrors.
#pragma once

#include <cstdint>
#include <string>

// The header, one line per bit set (in a fixed order) and the closing lines; empty when
// `errors` is 0, since a clean run shows no message. `refusedName` is the first photo skipped
// for its name (ErrPhotoNameRefused).
std::string ClosingReport(uint32_t errors, const std::string& refusedName = {});

struct ExportResult;

// What a face shows once a run has ended: the notice that another copy is exporting when the
// run could not start, else the closing report of its errors; empty for a clean run.
std::string EndOfRunReport(const ExportResult& result);
