// Sends an offers file so that the portal never sees part of one under its real name, nor
// none at all (ReplaceWhole).
#pragma once

#include <string>

class CNetClient;
class ExportStatus;

struct OffersUpload {
    bool sent = false;
    bool noAnswer = false;  // the server stopped answering on the way
};

OffersUpload SendOffersFile(CNetClient& client, ExportStatus* status, const std::string& remote,
                            const std::string& path);
