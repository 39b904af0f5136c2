// Whole export runs against a real FTP server, heard by a recording status in place of a face:
// a temporary data folder, photo folder and offers folder, the server, the settings and
// answers of the request, and helpers to seed the history and the server and read them back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/utf8_path.h"
#include "export/export_run.h"
#include "export/export_state.h"
#include "export/history.h"
#include "net/inet.h"
#include "settings/text_field.h"
#include "store/data_file.h"
#include "tests/support/data_folder_fixture.h"
#include "tests/support/ftp_fixture.h"
#include "tests/support/recording_status.h"
#include "tests/support/system_features.h"
#include "tests/support/temp_dir.h"

using Record = std::tuple<std::string, int64_t, uint32_t>;  // name, modTime, size

const int64_t kNow = static_cast<int64_t>(std::time(nullptr));
const int64_t kRecent = kNow - 1000;          // well within the 183 days
const int64_t kOld = kNow - 200 * 24 * 3600;  // beyond them

inline void PutOnServer(const FtpServer& ftp, const std::string& name, const std::string& content) {
    std::ofstream(ftp.Root() / PathFromUtf8(name), std::ios::binary) << content;
}

class ExportRunTest : public DataFolderTest {
  protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        CancelRequested = 0;
        ASSERT_TRUE(StartNetworkForTests());
        SetDefaults(m_settings);
        ExportSettings& s = m_settings;
        SetTextField(s.photoFolder, m_photos.Path().string());
        SetTextField(s.server, m_ftp.Address());
        SetTextField(s.login, m_ftp.User());
        SetTextField(s.password, m_ftp.Password());
        s.searchSubfolders = 1;
    }
    void TearDown() override {
        CancelRequested = 0;
        InternetGlobalCleanup();
        DataFolderTest::TearDown();
    }

    std::string Photo(const std::string& name, std::size_t size = 3, int64_t time = kRecent) {
        std::string path =
            m_photos.Write(name, std::string(size, static_cast<char>('a' + size % 26)));
        SetModificationTime(path, time);
        return path;
    }
    std::string Offers(const std::string& name, const std::string& content) {
        std::string path = m_offersDir.Write(name, content);
        m_offers.push_back(path);
        return path;
    }
    void WriteHistory(const std::vector<Record>& records) {
        std::string bytes(4, '\0');
        for (const Record& r : records)
            AppendHistoryRecord(bytes, std::get<0>(r), std::get<1>(r), std::get<2>(r));
        uint32_t n = static_cast<uint32_t>(records.size());
        std::memcpy(bytes.data(), &n, 4);
        m_data.Write(kHistoryFileName, bytes);
    }
    std::vector<Record> History() const {
        std::vector<Record> out;
        for (const HistoryEntry& e : LoadHistory()) out.emplace_back(e.name, e.modTime, e.size);
        return out;
    }
    static std::vector<Record> Sorted(std::vector<Record> r) {
        std::sort(r.begin(), r.end());
        return r;
    }
    // The names of the photo folder in the order the file system lists them.
    std::vector<std::string> ListingOrder() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_photos.Path()))
            names.push_back(e.path().filename().string());
        return names;
    }
    // The request of a run with the fixture's settings, offers files and answers; each question
    // asked is recorded ("confirm TEXT", "mass deletion TEXT", "trust TEXT").
    ExportRequest Request(RecordingStatus& status) const {
        ExportRequest request;
        CopySettings(request.settings, m_settings);
        request.offers = m_offers;
        request.photoConnections = m_connections;
        request.serverCheck = m_serverCheck;
        request.confirm = [&status, this](const std::string& text) {
            status.Record("confirm " + text);
            return m_answer;
        };
        request.confirmMassDeletion = [&status, this](const std::string& text) {
            status.Record("mass deletion " + text);
            return m_massDeletionAnswer;
        };
        request.trustCertificate = [&status, this](const std::string& text) {
            status.Record("trust " + text);
            return m_trustAnswer;
        };
        return request;
    }
    uint32_t Run() {
        m_result = RunExport(Request(m_status), m_status);
        return m_result.errors;
    }
    // A run heard by a status of the test's own (a fresh one for each run of a loop, so that
    // its lines are that run's alone); the fixture's settings, offers files and answers.
    uint32_t RunWith(RecordingStatus& status) {
        m_result = RunExport(Request(status), status);
        return m_result.errors;
    }
    // The photo a "start NAME N/T" or "end NAME OUTCOME" line names (names without spaces).
    static std::string PhotoOf(const std::string& line) {
        const std::size_t from = line.find(' ') + 1;
        return line.substr(from, line.find(' ', from) - from);
    }

    TempDir m_photos;
    TempDir m_offersDir;
    FtpServer m_ftp;
    ExportSettings m_settings;
    std::vector<std::string> m_offers;
    bool m_answer = true;
    bool m_massDeletionAnswer = false;
    bool m_trustAnswer = false;
    RecordingStatus m_status;
    ExportResult m_result;
    int m_connections = 1;      // one photo after another unless a test asks for more
    bool m_serverCheck = true;  // the run lists the server's folder
};
