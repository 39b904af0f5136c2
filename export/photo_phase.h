// The photo phase: every photo due goes out through one batch of the network layer, over one
// connection or several, each under the upload rule its history calls for: a new photo straight
// to its name, a changed one so that the server's copy is replaced only by a whole one. Each
// start and end is entered in the run's books as it comes; files in a row that get no answer
// make the run log in anew and go on with the photos left.
#pragma once

#include <vector>

class ExportStatus;
class PhotoBooks;
class RunConnection;
struct ExportResult;
struct UploadItem;

// Sends `due` (in list order) over up to `connections` connections. Returns when every photo
// was tried, a cancel came or the server was given up; the photos never tried are booked so.
void SendPhotos(RunConnection& connection, PhotoBooks& books, ExportStatus& status,
                const ExportResult& result, std::vector<UploadItem*> due, int connections);
