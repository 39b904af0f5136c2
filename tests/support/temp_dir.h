// A fresh temporary folder for one test, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The full path of `name` in the folder, UTF-8.
    std::string operator/(std::string_view name) const;

    // Writes `bytes` to `name` (folders created as needed); returns the full path.
    std::string Write(std::string_view name, std::string_view bytes) const;
    // The whole content of `name`.
    std::string Read(std::string_view name) const;

  private:
    std::filesystem::path m_path;
};
