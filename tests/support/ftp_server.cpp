/*
 * Runs a Python FTP server as a child process and talks to it through files in a temporary folder.
 * Faults go one way: SetFaults writes the whole set as JSON to the control file. What happened
 * comes back the other way: the server appends to a log, which the query methods read afresh at
 * each call, so they show the state at that moment. Uploaded files are looked at directly in the
 * served folder. The FTP connections themselves are left to the client under test.
 */
#include "tests/support/ftp_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/utf8_path.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPython = "/usr/bin/python3";

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string JsonList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + JsonString(items[i]);
    return out + "]";
}

}  // namespace

FtpServer::FtpServer() : FtpServer(FtpServerTls{}) {}

FtpServer::FtpServer(const FtpServerTls& tls)
    : m_root(m_dir.Path() / "root"),
      m_control(m_dir.Path() / "faults.json"),
      m_log(m_dir.Path() / "log.txt") {
    fs::create_directories(m_root);
    // Written before the server starts, so that the control file named on its command line already
    // exists.
    SetFaults(FtpFaults{});

    std::string script = std::string(OVR_TEST_SUPPORT_DIR) + "/ftp_server.py";
    std::vector<std::string> args{
        kPython,      script,     "--root",    m_root.string(),    "--user", m_user,
        "--password", m_password, "--control", m_control.string(), "--log",  m_log.string()};
    // An empty certFile means a server without TLS; the key is passed only together with a
    // certificate.
    if (!tls.certFile.empty())
        args.insert(args.end(), {"--tls-cert", tls.certFile, "--tls-key", tls.keyFile});
    m_process = std::make_unique<ServerProcess>(
        args, "the FTP server (are python3-pyftpdlib and python3-openssl installed?)");
    // The server prints its port once it listens.
    m_port = std::atoi(m_process->FirstLine().c_str());
    // atoi gives 0 for a line that does not begin with a number, so such a line is treated as a
    // failed start.
    if (m_port <= 0)
        throw std::runtime_error("the FTP server did not start (is python3-pyftpdlib installed?)");
}

// Members go in reverse order of declaration: m_process ends the server before m_dir goes.
FtpServer::~FtpServer() = default;

// Replaces the whole set rather than merging: a fault missing from `f` is no longer in the file,
// and a default FtpFaults clears them all. The name lists are written even when empty; most other
// fields appear only when set.
void FtpServer::SetFaults(const FtpFaults& f) {
    std::ostringstream json;
    json << "{\"stor_refuse\": " << JsonList(f.storRefused)
         << ", \"dele_refuse\": " << JsonList(f.deleRefused)
         << ", \"dele_close\": " << JsonList(f.deleClosed)
         << ", \"dele_silent\": " << JsonList(f.deleSilent);
    if (f.greeting) json << ", \"greeting\": " << f.greeting;
    if (f.userReply) json << ", \"user_reply\": " << f.userReply;
    if (f.passReply) json << ", \"pass_reply\": " << f.passReply;
    // Limits use -1 for "off" because 0 has a meaning of its own: dropAfter 0 cuts the transfer
    // before its first byte. Reply codes can use 0 for "off".
    if (f.dropAfter >= 0) json << ", \"drop_after\": " << f.dropAfter;
    if (f.stallAfter >= 0) json << ", \"stall_after\": " << f.stallAfter;
    if (f.quitSilent) json << ", \"quit_silent\": true";
    json << ", \"stor_silent\": " << JsonList(f.storSilent)
         << ", \"stor_close\": " << JsonList(f.storClosed) << ", \"stor_reply\": {";
    for (std::size_t i = 0; i < f.storReply.size(); ++i)
        json << (i ? ", " : "") << JsonString(f.storReply[i].first) << ": "
             << f.storReply[i].second;
    json << "}";
    if (f.diskFullAfter >= 0) json << ", \"disk_full_after\": " << f.diskFullAfter;
    if (f.rnfrReply) json << ", \"rnfr_reply\": " << f.rnfrReply;
    if (f.rntoNoOverwrite) json << ", \"rnto_no_overwrite\": true";
    if (f.storNoOverwrite) json << ", \"stor_no_overwrite\": true";
    if (f.maxLogins >= 0) json << ", \"max_logins\": " << f.maxLogins;
    if (f.silentGreeting) json << ", \"silent_greeting\": true";
    if (f.frozen) json << ", \"frozen\": true";
    if (f.maxConnections >= 0) json << ", \"max_connections\": " << f.maxConnections;
    if (f.authRefused) json << ", \"auth_refuse\": true";
    if (f.ignoreCase) json << ", \"ignore_case\": true";
    json << ", \"at_command\": [";
    for (std::size_t i = 0; i < f.atCommand.size(); ++i)
        json << (i ? ", " : "") << "{\"line\": " << JsonString(f.atCommand[i].line)
             << ", \"nth\": " << f.atCommand[i].nth << ", \"reply\": " << f.atCommand[i].reply
             << ", \"hold\": " << f.atCommand[i].holdSeconds << "}";
    json << "]";
    if (!f.pasvDead.empty()) json << ", \"pasv_dead\": " << JsonString(f.pasvDead);
    json << ", \"list_refuse\": " << JsonList(f.listRefused);
    if (f.listWindows) json << ", \"list_windows\": true";
    if (f.listCap >= 0) json << ", \"list_cap\": " << f.listCap;
    if (f.listCut >= 0) json << ", \"list_cut\": " << f.listCut;
    if (f.downSeconds > 0) {
        const double now =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        // Sent as a moment on the system clock, which both processes share, so the time the server
        // takes to notice the file does not lengthen the outage. Without std::fixed the stream
        // would keep six digits and turn 1700000005 into 1.7e+09.
        json << ", \"down_until\": " << std::fixed << now + f.downSeconds;
    }
    json << "}\n";
    // A new file renamed over the old one: the server never reads half a file.
    fs::path temp = m_control;
    temp += ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << json.str();
        // The flush brings a write error to light before the rename; the end of the block closes
        // the file, which Windows needs before it can be renamed.
        if (!out.flush()) throw std::runtime_error("cannot write the fault file");
    }
    fs::rename(temp, m_control);
}

// Picks the lines that begin with `marker` and a space and strips both: for '>', "> STOR a.jpg"
// gives "STOR a.jpg". A log that does not exist yet gives an empty list.
std::vector<std::string> FtpServer::LogLines(char marker) const {
    std::vector<std::string> lines;
    std::ifstream in(m_log, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        if (line.size() >= 2 && line[0] == marker && line[1] == ' ')
            lines.push_back(line.substr(2));
    return lines;
}

std::vector<std::string> FtpServer::Commands() const { return LogLines('>'); }

std::vector<std::string> FtpServer::Replies() const { return LogLines('<'); }

std::vector<std::string> FtpServer::Commands(const std::string& verb) const {
    std::vector<std::string> out;
    // The verb must be the whole first word: "LIST" finds "LIST" and "LIST -a" but not "LISTX".
    // The comparison respects case.
    for (const std::string& c : Commands())
        if (c.compare(0, verb.size(), verb) == 0 &&
            (c.size() == verb.size() || c[verb.size()] == ' '))
            out.push_back(c);
    return out;
}

int FtpServer::LoginCount() const {
    auto replies = Replies();
    return static_cast<int>(std::count_if(replies.begin(), replies.end(), [](const std::string& r) {
        // The space matters: the leading lines of a multi-line reply read "230-", so each login
        // counts once.
        return r.compare(0, 4, "230 ") == 0;
    }));
}

// Reads the log lines that begin with '@' and a connection number: "@2 > USER x" adds "> USER x"
// to sessions[1]. Numbers count from 1; lines without a positive number or a space are skipped.
// The list grows to the highest number seen, so a connection with no line of its own before that
// leaves an empty entry.
std::vector<std::vector<std::string>> FtpServer::Sessions() const {
    std::vector<std::vector<std::string>> sessions;
    std::ifstream in(m_log, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '@') continue;
        std::size_t space = line.find(' ');
        int number = std::atoi(line.c_str() + 1);
        if (space == std::string::npos || number <= 0) continue;
        if (sessions.size() < static_cast<std::size_t>(number)) sessions.resize(number);
        sessions[number - 1].push_back(line.substr(space + 1));
    }
    return sessions;
}

std::vector<std::string> FtpServer::Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_root))
        names.push_back(Utf8FromPath(entry.path().filename()));
    // The file system lists entries in no set order; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

bool FtpServer::HasFile(const std::string& name) const {
    return fs::exists(m_root / PathFromUtf8(name));
}

std::string FtpServer::ReadFile(const std::string& name) const {
    // Binary mode keeps line ends as stored, so the result can be compared byte for byte with what
    // was uploaded.
    std::ifstream in(m_root / PathFromUtf8(name), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}
