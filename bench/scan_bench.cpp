// Times the preparation of an export over one photo folder with nothing changed: the history
// loaded, indexed, and the folder scanned against it. Prints the median of the runs in seconds.
//
//   scan_bench PHOTO_DIR DATA_DIR [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "export/history.h"
#include "export/photo_scan.h"
#include "start/data_folder.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PHOTO_DIR DATA_DIR [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string photos = argv[1];
    SetDataFolder(argv[2], false);
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;

    {  // The history of a run that sent everything.
        UploadList list;
        HistoryIndex none(std::vector<HistoryEntry>{});
        ScanPhotoFolder(photos, list, none, true);
        if (!SaveHistory(list.Head())) return 1;
    }
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        std::vector<HistoryEntry> history = LoadHistory();
        HistoryIndex index(history);
        UploadList list;
        const PhotoScan scan = ScanPhotoFolder(photos, list, index, true);
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (scan.dueCount != 0) {
            std::fprintf(stderr, "unexpected: %d photos due\n", scan.dueCount);
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("%.6f\n", times[times.size() / 2]);
    return 0;
}
