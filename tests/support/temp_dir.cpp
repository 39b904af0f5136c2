#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "base/utf8_path.h"

namespace fs = std::filesystem;

TempDir::TempDir() {
    // Under Wine, a folder both sides name (Z:\tmp is /tmp), so that the Linux servers of a
    // Windows test find what it made.
    const char* shared = std::getenv("OVR_TEST_TEMP");
    const fs::path base = shared && *shared ? fs::path(shared) : fs::temp_directory_path();
    static thread_local std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "ovr-test-";
        for (int i = 0; i < 6; ++i) name += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
        std::error_code ec;
        if (fs::create_directory(base / name, ec)) {
            m_path = base / name;
            // Only the owner, as mkdtemp makes it.
            fs::permissions(m_path, fs::perms::owner_all, ec);
            return;
        }
    }
    throw std::runtime_error("no temporary folder in " + base.string());
}

TempDir::~TempDir() {
    std::error_code ec;
    // Make every folder writable again first, in case a test took the rights away.
    for (auto it = fs::recursive_directory_iterator(
             m_path, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(m_path, ec);
}

std::string TempDir::operator/(std::string_view name) const {
    // Written as the system writes paths, as the program reports them.
    return Utf8FromPath((m_path / PathFromUtf8(name)).make_preferred());
}

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
    fs::path p = (m_path / PathFromUtf8(name)).make_preferred();
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return Utf8FromPath(p);
}

std::string TempDir::Read(std::string_view name) const {
    std::ifstream in(m_path / PathFromUtf8(name), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
