/*
 * Replaces a file by way of a temporary beside it, and removes single files. The steps hang on one
 * flag, so after a failure the later ones are skipped, but the descriptor is still closed and the
 * temporary removed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/atomic_write.h"

bool WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned mode) {
    std::string tmpl = path + kTemporaryInfix + "XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    const std::string tmp(name.data());

    // mkstemp creates 0600; set the wanted bits exactly, whatever the umask says.
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from `done`.
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // close stands first in the condition, so that it runs even after a failure.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        // unlink may overwrite errno, which the caller reads.
        const int cause = errno;
        ::unlink(tmp.c_str());  // the temporary only; its failure changes nothing of the target
        errno = cause;
    }
    return ok;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }
