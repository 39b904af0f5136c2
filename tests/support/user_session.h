// A user of this machine made up for one test: a home of its own, its own configuration and
// data folders, and no way to reach a session of the real user's (no runtime folder, no session
// bus), so that nothing a test asks systemctl --user to do can touch the real user's manager.
// The nightly units of this build are installed in its data folder, where a user's own units
// go, unless asked not to. loginctl is a stand-in on PATH that lingers for this home alone (or
// refuses, when told to), so that no test changes the machine's own users. Restores the
// environment at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/run_program.h"
#include "tests/support/temp_dir.h"

// The nightly units as this build makes them (set for the test programs that need them by
// tests/CMakeLists.txt); empty where the build makes none.
inline std::string SystemdUnitsOfThisBuild() {
#ifdef OVR_SYSTEMD_UNITS_DIR
    return OVR_SYSTEMD_UNITS_DIR;
#else
    return {};
#endif
}

class UserSession {
  public:
    // `unitsFrom`: the folder with this build's units (empty: install none).
    // `offline`: systemctl changes the unit files alone, as for a manager that is not running.
    UserSession(const std::string& unitsFrom, bool offline) {
        Set("HOME", m_home.Path().string());
        Set("XDG_CONFIG_HOME", m_home / ".config");
        Set("XDG_DATA_HOME", m_home / ".local/share");
        Set("XDG_RUNTIME_DIR", m_home / "run");
        std::filesystem::create_directories(m_home.Path() / "run");
        Set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        Set("OVR_EKSPORT_SYSTEMD", offline ? std::optional<std::string>("offline") : std::nullopt);
        // logind's answers as "loginctl show-user U --property=Linger" and "loginctl
        // enable-linger U" give them; every call noted in loginctl.log.
        m_home.Write("bin/loginctl",
                     "#!/bin/sh\n"
                     "echo \"$*\" >> \"$HOME/loginctl.log\"\n"
                     "case \"$1\" in\n"
                     "show-user) [ -e \"$HOME/linger\" ] && echo Linger=yes || echo Linger=no ;;\n"
                     "enable-linger)\n"
                     "  if [ -e \"$HOME/loginctl-refuses\" ]; then\n"
                     "    echo 'Could not enable linger: Access denied' >&2; exit 1\n"
                     "  fi\n"
                     "  touch \"$HOME/linger\" ;;\n"
                     "*) exit 1 ;;\n"
                     "esac\n");
        std::filesystem::permissions(m_home.Path() / "bin/loginctl",
                                     std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        Set("PATH", (m_home.Path() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
        if (unitsFrom.empty()) return;
        const std::filesystem::path units = m_home.Path() / ".local/share/systemd/user";
        std::filesystem::create_directories(units);
        for (const char* unit : {"ovr-eksport-nightly.service", "ovr-eksport-nightly.timer",
                                 "ovr-eksport-failed.service"})
            std::filesystem::copy_file(std::filesystem::path(unitsFrom) / unit, units / unit);
    }
    ~UserSession() {
        for (const auto& [name, value] : m_saved)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    UserSession(const UserSession&) = delete;
    UserSession& operator=(const UserSession&) = delete;

    const TempDir& Home() const { return m_home; }

    // The stand-in loginctl refuses lingering, as a machine's policy may.
    void RefuseLingering() const { m_home.Write("loginctl-refuses", ""); }
    // Whether this user lingers now: his services run while he is logged out.
    bool Lingers() const { return std::filesystem::exists(m_home.Path() / "linger"); }
    std::string Config(const std::string& name) const { return m_home / (".config/" + name); }

    // What the real systemctl says of the nightly timer ("enabled", "disabled").
    static std::string TimerState() {
        const ProgramRun run =
            RunProgram({"systemctl", "--user", "is-enabled", "ovr-eksport-nightly.timer"});
        return run.output.substr(0, run.output.find('\n'));
    }

  private:
    void Set(const std::string& name, const std::optional<std::string>& value) {
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

    TempDir m_home;
    std::map<std::string, std::optional<std::string>> m_saved;
};
