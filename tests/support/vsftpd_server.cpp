/*
 * Runs vsftpd through a Python helper script and tells a test what the server saw and stored. The
 * constructor starts the script and learns the port from the first line it prints. After that the
 * answers come from the temporary folder: the log gives commands, replies and connections, and the
 * served "root" folder gives the files. The log is read afresh at each call, so a result covers
 * what had been written by then.
 */
#include "tests/support/vsftpd_server.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/utf8_path.h"
#include "tests/support/system_features.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kVsftpd = "/usr/sbin/vsftpd";
}

// m_dir is declared before m_root and m_process, so it is ready for this initializer and outlives
// the server process.
VsftpdServer::VsftpdServer(const std::string& certFile, const std::string& keyFile)
    : m_root(m_dir.Path() / "root") {
    std::string why = Unavailable();
    if (!why.empty()) throw std::runtime_error(why);
    std::string script = std::string(OVR_TEST_SUPPORT_DIR) + "/vsftpd_server.py";
    m_process = std::make_unique<ServerProcess>(
        std::vector<std::string>{"/usr/bin/python3", script, "--dir", m_dir.Path().string(),
                                 "--user", m_user, "--password", m_password, "--tls-cert", certFile,
                                 "--tls-key", keyFile},
        "vsftpd (is the vsftpd package installed?)");
    // atoi gives 0 for text that does not start with a number, so an error message or an empty
    // line in place of the port ends in the exception below.
    m_port = std::atoi(m_process->FirstLine().c_str());
    if (m_port <= 0) throw std::runtime_error("vsftpd did not start");
}

VsftpdServer::~VsftpdServer() = default;

std::string VsftpdServer::Unavailable() {
    if (!RunsAsRoot()) return "vsftpd needs root to log local users in";
    if (!fs::exists(kVsftpd)) return "vsftpd is not installed (scripts/install-deps)";
    return {};
}

// Lines such as
//   Mon Jan  1 10:00:00 2024 [pid 42] FTP command: Client "127.0.0.1", "AUTH TLS"
//   Mon Jan  1 10:00:00 2024 [pid 43] [ovrtest] FTP response: Client "127.0.0.1", "226 ..."
std::vector<std::string> VsftpdServer::LogQuoted(const std::string& marker) const {
    std::vector<std::string> out;
    std::ifstream in(m_dir.Path() / "vsftpd.log", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(marker) == std::string::npos) continue;
        // Finds the end of the client's address; the quoted text starts 4 characters on. The first
        // sample gives AUTH TLS" and, without its closing quote, AUTH TLS.
        std::size_t open = line.find("\", \"");
        if (open == std::string::npos) continue;
        std::string text = line.substr(open + 4);
        if (!text.empty() && text.back() == '"') text.pop_back();
        out.push_back(text);
    }
    return out;
}

std::vector<std::string> VsftpdServer::Commands() const { return LogQuoted("] FTP command: "); }

std::vector<std::string> VsftpdServer::Replies() const { return LogQuoted("] FTP response: "); }

int VsftpdServer::ConnectionCount() const {
    std::ifstream in(m_dir.Path() / "vsftpd.log", std::ios::binary);
    std::string line;
    int count = 0;
    while (std::getline(in, line))
        if (line.find("] CONNECT: Client") != std::string::npos) ++count;
    return count - 1;  // the start-up check's
}

bool VsftpdServer::HasFile(const std::string& name) const {
    return fs::exists(m_root / PathFromUtf8(name));
}

// A file that cannot be opened reads as an empty string; HasFile tells it from an empty file.
std::string VsftpdServer::ReadFile(const std::string& name) const {
    std::ifstream in(m_root / PathFromUtf8(name), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}
