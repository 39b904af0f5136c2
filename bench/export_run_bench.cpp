// Times whole export runs, headless, for bench/export_run.sh.
//
//   export_run_bench prepare PHOTO_DIR DATA_DIR RUNS
//       An export with nothing changed, answered No at the confirmation: history, scan,
//       marking and totals, over a history written beforehand as a run that sent every photo
//       would. Prints the median seconds of RUNS runs.
//   export_run_bench send SERVER USER PASSWORD PHOTO_DIR DATA_DIR
//       One first export of the photo folder (no history), answered Yes, with one offers file
//       that is not there (as the main window's benchmark has). Prints seconds.
//
// OVR_BENCH_CONNECTIONS: the photos' connections (default: the program's). OVR_BENCH_CA_FILE:
// the certificate authority a TLS server's certificate is checked against, in place of the
// system's. OVR_BENCH_CHANGED=1: "send" finds every photo changed since a run that sent it
// (a history of other times), so that each replaces its earlier copy on the server.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/export_run.h"
#include "export/export_state.h"
#include "export/history.h"
#include "export/null_status.h"
#include "export/photo_scan.h"
#include "net/inet.h"
#include "settings/text_field.h"
#include "start/data_folder.h"

namespace {

// Hears the run's events and draws nothing; keeps the number of files due.
class QuietStatus : public NullStatus {
  public:
    void Prepared(int files, uint32_t) override { due = files; }
    int due = -1;
};

// A run as the window asks for it: answered `answer`, with one offers file (without one of its
// own, a missing one, as the main window's benchmark has).
ExportRequest Request(bool answer, const std::string& photos, const std::string& server,
                      const std::string& user, const std::string& password,
                      const std::string& offers, int connections) {
    ExportRequest request;
    SetDefaults(request.settings);
    SetTextField(request.settings.photoFolder, photos);
    SetTextField(request.settings.server, server);
    SetTextField(request.settings.login, user);
    SetTextField(request.settings.password, password);
    request.offers = {offers.empty() ? "/nonexistent/oferty.xml" : offers};
    request.photoConnections = connections;
    request.confirm = [answer](const std::string&) { return answer; };
    return request;
}

// The history of a run that sent every photo of `folder`; with `olderCopies`, of versions that
// have changed since.
bool SaveSentHistory(const std::string& folder, bool olderCopies) {
    UploadList list;
    HistoryIndex none(std::vector<HistoryEntry>{});
    ScanPhotoFolder(folder, list, none, true);
    if (olderCopies)
        for (UploadItem* item = list.Head(); item; item = item->next) item->modTime -= 60;
    return SaveHistory(list.Head());
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "prepare" && argc == 5) {
        SetDataFolder(argv[3], false);
        if (!SaveSentHistory(argv[2], false)) return 1;
        std::vector<double> times;
        for (int i = 0; i < std::atoi(argv[4]); ++i) {
            const ExportRequest request = Request(false, argv[2], "", "", "", "", 1);
            QuietStatus status;
            auto start = std::chrono::steady_clock::now();
            RunExport(request, status);
            times.push_back(Seconds(start));
            if (status.due != 0) return 1;
        }
        std::sort(times.begin(), times.end());
        std::printf("%.6f\n", times[times.size() / 2]);
        return 0;
    }
    if (mode == "send" && (argc == 7 || argc == 8)) {
        if (!InternetGlobalInit()) return 1;
        if (const char* ca = std::getenv("OVR_BENCH_CA_FILE")) InternetSetCaFile(ca);
        SetDataFolder(argv[6], false);
        const char* changed = std::getenv("OVR_BENCH_CHANGED");
        if (changed && std::string(changed) == "1") {
            if (!SaveSentHistory(argv[5], true)) return 1;
        } else {
            DeleteHistory();
        }
        // The benchmarks compare connection counts without a build of each.
        int connections = DefaultPhotoConnections();
        if (const char* n = std::getenv("OVR_BENCH_CONNECTIONS")) connections = std::atoi(n);
        const ExportRequest request = Request(true, argv[5], argv[2], argv[3], argv[4],
                                              argc == 8 ? argv[7] : "", connections);
        QuietStatus status;
        auto start = std::chrono::steady_clock::now();
        const ExportResult result = RunExport(request, status);
        std::printf("%.6f\n", Seconds(start));
        InternetGlobalCleanup();
        return (result.errors & ~uint32_t(ErrOffersMissing)) == 0 ? 0 : 1;
    }
    std::fprintf(stderr,
                 "usage: %s prepare PHOTO_DIR DATA_DIR RUNS\n"
                 "       %s send SERVER USER PASSWORD PHOTO_DIR DATA_DIR [OFFERS_FILE]\n",
                 argv[0], argv[0]);
    return 2;
}
