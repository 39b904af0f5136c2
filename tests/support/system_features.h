// What only some systems have (FIFOs, permission bits, symbolic links, POSIX environment
// calls), for tests that run on both: a test that needs one skips where the system lacks it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "gtest/gtest.h"

enum class SystemFeature {
    kFifos,
    kPermissionBits,
    kLinks,
    kSignals,
    kTimeZoneVariable,
    kPseudoTerminals,
    kAnyByteInNames,      // file names of any bytes but '/' and NUL
    kCaseSensitiveNames,  // "A.jpg" and "a.jpg" side by side
};

bool SystemHas(SystemFeature feature);

// Each throws std::runtime_error when the system refuses; call only where SystemHas says yes.
void MakeFifo(const std::filesystem::path& path);
void SetMode(const std::filesystem::path& path, unsigned mode);
// A listening UNIX socket at `path`, closed when the result goes.
std::shared_ptr<void> MakeSocketFile(const std::filesystem::path& path);

// Sets the modification time of `path` to `unixTime` (seconds since 1970, UTC).
void SetModificationTime(const std::filesystem::path& path, std::int64_t unixTime);
// The permission bits of `path` (POSIX only).
unsigned ModeOf(const std::filesystem::path& path);

// True when the servers a test starts run as root (vsftpd needs it to log users in).
bool RunsAsRoot();

// The process environment, in UTF-8 on both systems.
void SetEnvironment(const char* name, const std::string& value);
void UnsetEnvironment(const char* name);

#define OVR_SKIP_WITHOUT(feature)                                                       \
    do {                                                                                \
        if (!SystemHas(SystemFeature::feature)) GTEST_SKIP() << "no " #feature " here"; \
    } while (0)
