// Under Wine: the Linux programs a test needs are started by the spawner its launcher runs
// (tests/windows/spawner.py), reached on the loopback at $OVR_TEST_SPAWNER.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/support/child_process.h"

namespace {

// Quotes and backslashes are escaped, so Z:\tmp is sent as "Z:\\tmp"; other characters pass
// unchanged, and `text` must hold no control characters, as the request is a single line.
std::string Json(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string JsonList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + Json(items[i]);
    return out + "]";
}

// A connection to the spawner with `request` sent; throws when there is none.
SOCKET Ask(const std::string& request) {
    // The static's initialiser runs once per process, at the first request; later calls reuse its
    // result, a failure included.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    const char* port = std::getenv("OVR_TEST_SPAWNER");
    if (!started || !port)
        throw std::runtime_error("no spawner (run the test with tests/windows/wine-run)");
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<u_short>(std::atoi(port)));
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    if (s == INVALID_SOCKET ||
        ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot reach the spawner");
    const std::string line = request + "\n";
    ::send(s, line.data(), static_cast<int>(line.size()), 0);
    return s;
}

// Takes one byte at a time, so that nothing after the line break is consumed. A closed or failed
// connection ends the line too, and what came so far, perhaps nothing, is returned for the caller
// to judge.
std::string ReadLine(SOCKET s) {
    std::string line;
    char c;
    while (::recv(s, &c, 1, 0) == 1 && c != '\n') line += c;
    return line;
}

}  // namespace

// The spawner answers "ok " and the program's first line: "ok 2121" makes FirstLine() "2121". Any
// other answer, an empty one included, is a failure and goes into the exception's text. The socket
// stays open for the object's life, in the place of the input pipe.
ServerProcess::ServerProcess(std::vector<std::string> args, const std::string& what) {
    const SOCKET s = Ask("{\"mode\": \"server\", \"args\": " + JsonList(args) + "}");
    const std::string answer = ReadLine(s);
    if (answer.rfind("ok ", 0) != 0) {
        ::closesocket(s);
        throw std::runtime_error(what + " did not start: " + answer);
    }
    m_stdin = static_cast<long long>(s);
    m_firstLine = answer.substr(3);
}

// Closing the connection is all this side does to end the server; there is no process to wait for
// here.
ServerProcess::~ServerProcess() { ::closesocket(static_cast<SOCKET>(m_stdin)); }

// Blocks until the spawner answers. Only the exact answer "exit 0" is success, so a connection
// lost midway gives false.
bool RunProgram(const std::vector<std::string>& args, const std::filesystem::path& output) {
    const SOCKET s = Ask("{\"mode\": \"run\", \"args\": " + JsonList(args) +
                         ", \"output\": " + Json(output.string()) + "}");
    const std::string answer = ReadLine(s);
    ::closesocket(s);
    return answer == "exit 0";
}

std::string LinuxPath(const std::string& path) {
    // The length test comes first, so that both characters exist. A path on another drive, or a
    // bare "Z:", is returned as it is.
    if (path.size() < 3 || (path[0] != 'Z' && path[0] != 'z') || path[1] != ':') return path;
    std::string out = path.substr(2);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}
