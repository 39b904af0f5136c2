// The offers phase: each offers file the user picked goes to the server in the order picked,
// under its file name, so that the portal never sees part of one under that name, nor none at
// all (ReplaceWhole). A missing file is reported and the next one goes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Sends `offers`; stops after the file during which a cancel came. The result and `errors`
// (ExportError bits) say what went and what did not.
void SendOffers(RunConnection& connection, ExportStatus& status, ExportResult& result,
                uint32_t& errors, const std::vector<std::string>& offers);
