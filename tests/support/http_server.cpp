/*
 * Runs the Python test server as a child process and turns the files it leaves in a temporary
 * folder into HttpRecord values. Both constructors go through Start, which launches the script and
 * reads the ports from its first output line. Requests and TlsFailures read the folder anew on
 * each call, so a later call can see more than an earlier one.
 */
#include "tests/support/http_server.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

bool EqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values other than EOF, and a plain char
               // can be negative, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Trim(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

HttpRecord Parse(const std::string& raw, bool tls) {
    HttpRecord record;
    record.tls = tls;
    record.raw = raw;
    // The head keeps the CRLF of its last header line. For "GET /x HTTP/1.0\r\nHost: a\r\n\r\n"
    // headEnd is 24, so the head is 26 bytes and the body starts at 28. Without an empty line
    // everything is head and the body is empty.
    std::size_t headEnd = raw.find("\r\n\r\n");
    std::size_t bodyStart = headEnd == std::string::npos ? raw.size() : headEnd + 4;
    std::string head = raw.substr(0, headEnd == std::string::npos ? raw.size() : headEnd + 2);
    record.body = raw.substr(bodyStart);
    std::size_t pos = 0;
    bool first = true;
    while (pos < head.size()) {
        std::size_t end = head.find("\r\n", pos);
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(pos, end - pos);
        pos = end + 2;
        if (first) {
            record.requestLine = line;
            first = false;
        } else if (std::size_t colon = line.find(':'); colon != std::string::npos) {
            record.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
        }
    }
    return record;
}

}  // namespace

std::vector<std::string> HttpRecord::Values(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& [n, v] : headers)
        if (EqualsNoCase(n, name)) values.push_back(v);
    return values;
}

std::string HttpRecord::Header(const std::string& name) const {
    auto values = Values(name);
    return values.empty() ? std::string() : values.front();
}

HttpServer::HttpServer() { Start({}); }

HttpServer::HttpServer(const std::string& certFile, const std::string& keyFile) {
    Start({"--cert", certFile, "--key", keyFile});
}

void HttpServer::Start(std::vector<std::string> extraArgs) {
    std::vector<std::string> args = {"/usr/bin/python3",
                                     std::string(OVR_TEST_SUPPORT_DIR) + "/http_server.py", "--log",
                                     m_dir.Path().string()};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // m_process is declared after m_dir, so it is destroyed first and the folder outlives it.
    m_process = std::make_unique<ServerProcess>(args, "the HTTP server");
    std::istringstream ports(m_process->FirstLine());
    ports >> m_port >> m_tlsPort;
    if (m_port <= 0) throw std::runtime_error("the HTTP server did not start");
}

std::vector<HttpRecord> HttpServer::Requests() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(m_dir.Path()))
        if (entry.path().extension() == ".req") files.push_back(entry.path());
    // directory_iterator gives no fixed order; arrival order rests on file names that sort that
    // way.
    std::sort(files.begin(), files.end());
    std::vector<HttpRecord> records;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream raw;
        raw << in.rdbuf();
        bool tls = file.stem().string().find("-https") != std::string::npos;
        records.push_back(Parse(raw.str(), tls));
    }
    return records;
}

int HttpServer::TlsFailures() const {
    // If the file cannot be opened, the loop reads nothing and the count is 0.
    std::ifstream in(m_dir.Path() / "tls-failures");
    std::string line;
    int count = 0;
    while (std::getline(in, line)) ++count;
    return count;
}
