// Whole command-line runs of the real program, as a child process with no display, against a
// real FTP server: a data folder with saved settings, a photo folder, an offers folder and the
// server, and helpers to read back what a run left.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "settings/export_settings.h"
#include "settings/settings_file.h"
#include "settings/text_field.h"
#include "store/data_folder_path.h"
#include "tests/cli/cli_process.h"
#include "tests/support/ftp_server.h"
#include "tests/support/system_features.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using Record = std::tuple<std::string, int64_t, uint32_t>;  // name, modTime, size

inline const int64_t kPhotoTime = static_cast<int64_t>(std::time(nullptr)) - 1000;
inline const std::string kReportHead = "Podczas eksportu pojawiły się błędy:\n\n";
inline const std::string kReportTail =
    "\nSpróbuj ponownie wysłać ofertę, a jeżeli znowu pojawią się\n"
    "błędy, skontaktuj się z dostawcą programu.\n";

// The history file as its layout describes it, byte by byte.
inline std::string HistoryBytes(const std::vector<Record>& records) {
    auto put = [](std::string& out, uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    std::string out;
    put(out, records.size(), 4);
    for (const auto& [name, time, size] : records) {
        put(out, name.size(), 2);
        out += name;
        put(out, static_cast<uint64_t>(time), 8);
        put(out, size, 4);
    }
    return out;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class CliExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetDataFolder(m_data.Path().string(), false);
        WriteSettings(m_ftp.Password());
    }
    void TearDown() override { SetDataFolder(".", false); }

    void WriteSettings(const std::string& password, const std::string& server = {}) {
        ExportSettings s;
        SetDefaults(s);
        SetTextField(s.photoFolder, m_photos.Path().string());
        SetTextField(s.server, server.empty() ? m_ftp.Address() : server);
        SetTextField(s.login, m_ftp.User());
        SetTextField(s.password, password);
        m_password = password;
        ASSERT_TRUE(SaveSettings(s));
    }
    std::string Photo(const std::string& name, std::size_t size) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + name.size());
        std::string path = m_photos.Write(name, bytes);
        SetModificationTime(path, kPhotoTime);
        return path;
    }
    // The photo folder's names in the order the run sends them and the history lists them: the
    // other way round from the file system's listing.
    std::vector<std::string> SendingOrder() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_photos.Path()))
            names.push_back(e.path().filename().string());
        std::reverse(names.begin(), names.end());
        return names;
    }
    std::string History() const {
        return fs::exists(m_data.Path() / "ovre.baz") ? m_data.Read("ovre.baz") : "(none)";
    }
    CliOptions Options() const {
        CliOptions o;
        o.dataFolder = m_data.Path().string();
        return o;
    }
    // Nothing the program prints may show the password.
    void ExpectNoPassword(const CliOutcome& r) const {
        EXPECT_FALSE(Contains(r.out, m_password)) << r.out;
        EXPECT_FALSE(Contains(r.err, m_password)) << r.err;
    }
    CliOutcome Run(const std::vector<std::string>& args) { return Run(args, Options()); }
    CliOutcome Run(const std::vector<std::string>& args, const CliOptions& options) {
        CliOutcome r = RunCli(args, options);
        ExpectNoPassword(r);
        return r;
    }
    // Starts an export whose photo hangs on the server after 64 KB, and waits until the server
    // holds part of it.
    std::unique_ptr<CliProcess> StartStalledExport(FtpFaults faults = {}) {
        m_bigSize = 8u << 20;
        Photo("big.jpg", m_bigSize);
        m_offers.Write("oferty.xml", "<oferty/>\n");
        faults.stallAfter = 64 * 1024;
        m_ftp.SetFaults(faults);
        auto child = std::make_unique<CliProcess>(
            std::vector<std::string>{"--export", "--yes", m_offers / "oferty.xml"}, Options());
        EXPECT_TRUE(child->WaitForText("Wysyłanie big.jpg (Zdjęcie 1 z 1)\n", 10s))
            << child->Output().err;
        auto received = [&] {
            std::error_code ec;
            const auto size = fs::file_size(m_ftp.Root() / "big.jpg", ec);
            return ec ? 0 : size;
        };
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (received() < 64 * 1024 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        EXPECT_GE(received(), 64u * 1024);
        return child;
    }

    TempDir m_data;
    TempDir m_photos;
    TempDir m_offers;
    FtpServer m_ftp;
    std::string m_password;
    uint32_t m_bigSize = 0;
};
