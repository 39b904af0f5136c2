// The run's one look at the server's folder, after the login and before the photos: photos the
// history says were sent but that the server lacks, or holds at another size, are sent again;
// with no history at all (a reset), photos the server holds at their size are recorded as sent
// without going up again; photo files on the server that nothing here accounts for are named.
//
// Only a whole listing counts: one refused, cut short or capped by the server changes nothing,
// and the run goes on from its history alone. Nothing on the server is ever deleted here.
#pragma once

#include <string>
#include <vector>

#include "export/history.h"
#include "net/inet.h"

class UploadList;

struct ServerCheck {
    bool listed = false;                 // a whole listing was had and compared
    std::vector<std::string> resent;     // photos due again: missing, or another size there
    std::vector<std::string> adopted;    // photos recorded as sent without going up again
    std::vector<std::string> leftovers;  // photo names on the server nothing here accounts for
};

// Compares the photos of `list` (the scan's) and the records of `history` with the server's
// folder over `connection`, and marks the photos that must go up (needsUpload, and onServer
// for a copy to replace) or need not (adopted).
ServerCheck CheckServer(InternetHandle connection, UploadList& list,
                        const std::vector<HistoryEntry>& history);
