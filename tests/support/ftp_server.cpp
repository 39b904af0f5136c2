#include "tests/support/ftp_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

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

FtpServer::FtpServer()
    : m_root(m_dir.Path() / "root"),
      m_control(m_dir.Path() / "faults.json"),
      m_log(m_dir.Path() / "log.txt") {
    fs::create_directories(m_root);
    SetFaults(FtpFaults{});

    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        throw std::runtime_error("pipe failed");
    }
    std::string script = std::string(OVR_TEST_SUPPORT_DIR) + "/ftp_server.py";
    std::vector<std::string> args = {
        kPython,      script,     "--root",    m_root.string(),    "--user", m_user,
        "--password", m_password, "--control", m_control.string(), "--log",  m_log.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    int rc = posix_spawn(&m_pid, kPython, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    m_stdin = in[1];
    if (rc != 0) {
        close(out[0]);
        close(m_stdin);
        throw std::runtime_error("cannot start " + std::string(kPython));
    }

    // The server prints its port once it listens.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[64];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    m_port = std::atoi(line.c_str());
    if (m_port <= 0) {
        kill(m_pid, SIGTERM);
        close(m_stdin);
        waitpid(m_pid, nullptr, 0);
        throw std::runtime_error("the FTP server did not start (is python3-pyftpdlib installed?)");
    }
}

FtpServer::~FtpServer() {
    kill(m_pid, SIGTERM);
    close(m_stdin);
    waitpid(m_pid, nullptr, 0);
}

void FtpServer::SetFaults(const FtpFaults& f) {
    std::ostringstream json;
    json << "{\"stor_refuse\": " << JsonList(f.storRefused)
         << ", \"dele_refuse\": " << JsonList(f.deleRefused)
         << ", \"dele_close\": " << JsonList(f.deleClosed);
    if (f.greeting) json << ", \"greeting\": " << f.greeting;
    if (f.userReply) json << ", \"user_reply\": " << f.userReply;
    if (f.passReply) json << ", \"pass_reply\": " << f.passReply;
    if (f.dropAfter >= 0) json << ", \"drop_after\": " << f.dropAfter;
    if (f.stallAfter >= 0) json << ", \"stall_after\": " << f.stallAfter;
    if (f.quitSilent) json << ", \"quit_silent\": true";
    json << "}\n";
    // A new file renamed over the old one: the server never reads half a file.
    fs::path temp = m_control;
    temp += ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << json.str();
        if (!out.flush()) throw std::runtime_error("cannot write the fault file");
    }
    fs::rename(temp, m_control);
}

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
    for (const std::string& c : Commands())
        if (c.compare(0, verb.size(), verb) == 0 &&
            (c.size() == verb.size() || c[verb.size()] == ' '))
            out.push_back(c);
    return out;
}

int FtpServer::LoginCount() const {
    auto replies = Replies();
    return static_cast<int>(std::count_if(replies.begin(), replies.end(), [](const std::string& r) {
        return r.compare(0, 4, "230 ") == 0;
    }));
}

std::vector<std::string> FtpServer::Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_root))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

bool FtpServer::HasFile(const std::string& name) const { return fs::exists(m_root / name); }

std::string FtpServer::ReadFile(const std::string& name) const {
    std::ifstream in(m_root / name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}
