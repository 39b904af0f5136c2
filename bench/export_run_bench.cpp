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

#include "app/data_folder.h"
#include "export/export_run.h"
#include "export/export_state.h"
#include "export/export_window.h"
#include "export/history.h"
#include "export/photo_scan.h"
#include "net/inet.h"
#include "settings/text_field.h"

namespace {

class BenchWindow : public ExportWindow {
  public:
    BenchWindow(bool answer, std::string photos, std::string server, std::string user,
                std::string password)
        : m_answer(answer) {
        SetDefaults(m_settings);
        SetTextField(m_settings.photoFolder, photos);
        SetTextField(m_settings.server, server);
        SetTextField(m_settings.login, user);
        SetTextField(m_settings.password, password);
    }
    void SetStatusText(const std::string&) override {}
    void SetTotalRange(int) override {}
    void SetTotalPos(int) override {}
    void SetFileRange(int) override {}
    void SetFilePos(int) override {}
    bool Confirm(const std::string&) override { return m_answer; }
    bool ConfirmMassDeletion(const std::string&) override { return false; }
    ExportSettings Settings() const override { return m_settings; }
    // Without an offers file of its own, one missing file, as the main window's benchmark.
    std::vector<std::string> OffersFiles() const override {
        return {m_offers.empty() ? "/nonexistent/oferty.xml" : m_offers};
    }
    std::string m_offers;

  private:
    bool m_answer;
    ExportSettings m_settings;
};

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
            BenchWindow window(false, argv[2], "", "", "");
            auto start = std::chrono::steady_clock::now();
            RunExport(window, 1);
            times.push_back(Seconds(start));
            if (PendingFileCount != 0) return 1;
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
        BenchWindow window(true, argv[5], argv[2], argv[3], argv[4]);
        if (argc == 8) window.m_offers = argv[7];
        // The benchmarks compare connection counts without a build of each.
        int connections = DefaultPhotoConnections();
        if (const char* n = std::getenv("OVR_BENCH_CONNECTIONS")) connections = std::atoi(n);
        auto start = std::chrono::steady_clock::now();
        const ExportResult result = RunExport(window, connections);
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
