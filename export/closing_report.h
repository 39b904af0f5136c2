// The one message that closes an export run with problems, built from ExportErrors.
#pragma once

#include <cstdint>
#include <string>

// The header, one line per bit set (in a fixed order) and the closing lines; empty when
// `errors` is 0, since a clean run shows no message. `refusedName` is the first photo skipped
// for its name (ErrPhotoNameRefused), `repeatedName` the first one skipped because another photo
// has its remote name (ErrPhotoNameRepeated).
std::string ClosingReport(uint32_t errors, const std::string& refusedName = {},
                          const std::string& repeatedName = {});

struct ExportResult;

// What a face shows once a run has ended: when the run could not start, the notice that another
// copy is exporting or what is wrong with the lock file; else the closing report of its errors;
// empty for a clean run.
std::string EndOfRunReport(const ExportResult& result);
