// The offers phase: each offers file the user picked goes to the server in the order picked,
// under its file name, so that the portal never sees part of one under that name, nor none at
// all (ReplaceWhole). A missing file is reported and the next one goes; so is one that could not
// replace the portal's copy (CheckOffersFile), checked again just before it goes, since the
// program that writes it may be at work meanwhile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/offers_record.h"

class ExportStatus;
class RunConnection;
struct ExportResult;

// The remote name of an offers file: its file name with extension, without the folder.
std::string OffersRemoteName(const std::string& path);
// The size of an offers file that opens for reading as a regular file, or nothing.
std::optional<uint64_t> OffersFileLength(const std::string& path);

// The remote name that two of the offers files share (compared ignoring ASCII case), or empty.
// On the server one would replace the other, so a run given such files does nothing.
std::string OffersNameClash(const std::vector<std::string>& offers);

// Books an offers file that will not go because it could not replace the portal's copy
// (`problem`, in Polish): ErrOffersBroken, the result's lists and its fact.
void BookBrokenOffers(ExportResult& result, uint32_t& errors, const std::string& path,
                      const std::string& problem);

// Sends `offers`; stops after the file during which a cancel came. The result and `errors`
// (ExportError bits) say what went and what did not; `records` learns of each name before it
// goes up and of each file sent whole, and is saved at once.
void SendOffers(RunConnection& connection, ExportStatus& status, ExportResult& result,
                uint32_t& errors, const std::vector<std::string>& offers,
                std::vector<OffersRecord>& records);

// The remote names whose copy a cut-off run of ours may have left moved aside: those of this
// run's offers files and every name a run of ours has sent.
std::vector<std::string> OffersNamesOfOurs(const std::vector<std::string>& offers,
                                           const std::vector<OffersRecord>& records);
