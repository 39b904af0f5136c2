/*
 * Carries out the file, permission and environment helpers through direct POSIX calls. The file
 * helpers turn a failed call into a std::runtime_error that names the path, while the environment
 * setters ignore the result.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/support/system_features.h"

bool SystemHas(SystemFeature) { return true; }

void MakeFifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path.string());
}

void SetMode(const std::filesystem::path& path, unsigned mode) {
    if (::chmod(path.c_str(), mode) != 0) throw std::runtime_error("chmod " + path.string());
}

std::shared_ptr<void> MakeSocketFile(const std::filesystem::path& path) {
    const std::string name = path.string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The name must be shorter than sun_path, so that at least one zero byte of the cleared
    // address is left to end it.
    if (name.size() >= sizeof address.sun_path) throw std::runtime_error("too long: " + name);
    name.copy(address.sun_path, name.size());
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (sock < 0 || ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (sock >= 0) ::close(sock);
        throw std::runtime_error("socket " + name);
    }
    // A shared_ptr built with a deleter runs it even for a null pointer, so the last copy to go
    // closes the socket. The result itself tests as false.
    return std::shared_ptr<void>(nullptr, [sock](void*) { ::close(sock); });
}

void SetModificationTime(const std::filesystem::path& path, std::int64_t unixTime) {
    // The first entry is the access time and the second the modification time; both are set, to
    // whole seconds.
    const timespec times[2] = {{unixTime, 0}, {unixTime, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("utimensat " + path.string());
}

unsigned ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("stat " + path.string());
    // Drops the file type bits: a regular file's 0100644 becomes 0644.
    return st.st_mode & 07777;
}

bool RunsAsRoot() { return ::geteuid() == 0; }

void SetEnvironment(const char* name, const std::string& value) {
    ::setenv(name, value.c_str(), 1);
}

void UnsetEnvironment(const char* name) { ::unsetenv(name); }
