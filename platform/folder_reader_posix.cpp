/*
 * Lists a folder through one directory stream, which State holds together with the folder's
 * identity. Open must succeed first: Next advances the stream, and Examine looks names up relative
 * to its descriptor, not by a full path. The destructor closes the stream.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/folder_reader.h"

struct FolderReader::State {
    DIR* dir = nullptr;
    Id id{0, 0};
};

FolderReader::FolderReader() : m_state(std::make_unique<State>()) {}

FolderReader::~FolderReader() {
    if (m_state->dir) ::closedir(m_state->dir);
}

bool FolderReader::Open(const std::string& folder, std::string* problem) {
    m_state->dir = ::opendir(folder.c_str());
    if (!m_state->dir) {
        *problem = SystemReason(errno);
        return false;
    }
    struct stat self;
    if (::fstat(::dirfd(m_state->dir), &self) != 0) {
        *problem = SystemReason(errno);
        return false;
    }
    // Inode numbers repeat between file systems, so the device is part of the identity.
    m_state->id = {static_cast<uint64_t>(self.st_dev), static_cast<uint64_t>(self.st_ino)};
    return true;
}

FolderReader::Id FolderReader::FolderId() const { return m_state->id; }

bool FolderReader::Next(std::string* name, Hint* hint, std::string* problem) {
    for (;;) {
        // readdir returns null both at the end and on an error; only errno, cleared beforehand,
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(m_state->dir);
        if (!entry) {
            if (errno != 0) *problem = SystemReason(errno);
            return false;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        *name = entry->d_name;
        *hint = entry->d_type == DT_DIR   ? Hint::kFolder
                : entry->d_type == DT_REG ? Hint::kRegular
                                          : Hint::kUnknown;
        return true;
    }
}

FolderReader::Entry FolderReader::Examine(const std::string& name, std::string* problem) {
    Entry e;
    struct stat st;
    const int dir = ::dirfd(m_state->dir);
    // Flag 0 follows links, so a link to a folder comes back as kFolder.
    if (::fstatat(dir, name.c_str(), &st, 0) != 0) {
        // Kept because the second fstatat sets errno anew.
        const int cause = errno;
        struct stat link;
        // Only an entry gone altogether (not even a link left) is no loss; a link to nothing
        // (a share not mounted, say) may hold photos.
        if (cause == ENOENT && ::fstatat(dir, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno == ENOENT) {
            e.kind = Kind::kGone;
            return e;
        }
        *problem = SystemReason(cause);
        // The kind is still the default, kUnreadable.
        return e;
    }
    // Sockets, pipes and devices end up as kOther.
    e.kind = S_ISDIR(st.st_mode)   ? Kind::kFolder
             : S_ISREG(st.st_mode) ? Kind::kRegular
                                   : Kind::kOther;
    e.size = static_cast<uint64_t>(st.st_size);
    e.modTime = static_cast<int64_t>(st.st_mtim.tv_sec);
    return e;
}
