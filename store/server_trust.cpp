/*
 * Holds the TLS records in memory and as tab-separated text. Load parses strictly and sets the
 * state that the other methods go by: unless it is kOk, Find gives one fixed strict record and Set
 * and Save refuse. Lookups compare servers by ServerKey, while an entry keeps the spelling it was
 * added with. Set changes memory; Save then writes the whole list out.
 */
#include "store/server_trust.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "base/ascii.h"
#include "base/fingerprint.h"
#include "platform/regular_file.h"
#include "store/data_file.h"

namespace {

constexpr const char* kHeader = "ovre.tls 1";
// No list of servers comes near this; a longer file is not ours.
constexpr std::size_t kMaxBytes = 1024 * 1024;

// One server for "FTP.ovr.pl", "ftp.ovr.pl" and "ftp.ovr.pl:21" (and "[::1]:21", "[::1]").
std::string ServerKey(const std::string& server) {
    std::string key = AsciiLower(server);
    const std::size_t colons = static_cast<std::size_t>(std::count(key.begin(), key.end(), ':'));
    const bool bracketed = !key.empty() && key[0] == '[';
    // ":21" goes only where it must be a port: after a single colon, or right after "]". A bare
    // "::1:21" has more colons and no bracket, so it stays whole, as the 21 may belong to the
    // address. The size check keeps key[size - 4] in range.
    if (key.size() > 3 && key.compare(key.size() - 3, 3, ":21") == 0 &&
        (colons == 1 || (bracketed && key[key.size() - 4] == ']')))
        key.resize(key.size() - 3);
    return key;
}

// A tab or line break in the name would shift the fields or split the line when the file is read
// back.
bool StorableServer(const std::string& server) {
    return !server.empty() && std::none_of(server.begin(), server.end(), [](char ch) {
        return ch == '\t' || ch == '\n' || ch == '\r' || ch == '\0';
    });
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        // For the last field `tab` is npos, and substr clamps the huge count to the end of the
        // line. A trailing tab gives an empty last field.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

}  // namespace

ServerTrustFile ServerTrustFile::Load(const std::string& path) {
    ServerTrustFile file;
    file.m_path = path;
    // Only a missing file counts as a fresh start; a folder or an unopenable file goes on to the
    // read and ends as kUnreadable.
    if (!RegularFileSize(path) && KindOf(path) == FileKind::kMissing)
        return file;  // no file yet: nothing remembered
    std::optional<std::string> text = ReadWholeFile(path, kMaxBytes);
    if (!text) {
        file.m_state = State::kUnreadable;
        return file;
    }
    std::istringstream in(*text);
    std::string line;
    int number = 0;
    bool header = false;
    // Drops the entries read so far, so a damaged file is never half used; `number` is the line
    // being read at that moment.
    auto damaged = [&] {
        file.m_state = State::kDamaged;
        file.m_damagedLine = number;
        file.m_entries.clear();
        return file;
    };
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        if (!header) {
            if (line != kHeader) return damaged();
            header = true;
            continue;
        }
        std::vector<std::string> f = SplitTabs(line);
        if (f.size() != 4 || !StorableServer(f[0]) || (f[1] != "tls" && f[1] != "-") ||
            (f[3] != "plain" && f[3] != "-"))
            return damaged();
        Entry entry{f[0], ServerTrust{f[1] == "tls", "", f[3] == "plain"}};
        if (f[2] != "-") {
            entry.trust.fingerprint = NormalFingerprint(f[2]);
            if (entry.trust.fingerprint.empty()) return damaged();
        }
        // Compared by key, so "FTP.ovr.pl" and "ftp.ovr.pl:21" on two lines count as a repeat.
        if (file.FindEntry(f[0]) != file.m_entries.end()) return damaged();
        file.m_entries.push_back(std::move(entry));
    }
    // A file cut short before its end is caught by its missing last line break.
    if (!header || (!text->empty() && text->back() != '\n')) {
        // An empty file has read no line, so 0 becomes 1: DamagedLine() keeps 0 for a file that is
        // not damaged.
        number = header ? number : std::max(number, 1);
        return damaged();
    }
    return file;
}

std::vector<ServerTrustFile::Entry>::iterator ServerTrustFile::FindEntry(
    const std::string& server) {
    const std::string key = ServerKey(server);
    return std::find_if(m_entries.begin(), m_entries.end(),
                        [&](const Entry& e) { return ServerKey(e.server) == key; });
}

ServerTrust ServerTrustFile::Find(const std::string& server) const {
    if (m_state != State::kOk) return ServerTrust{true, "", false};
    // FindEntry is not const because Set changes what it finds; here the entry is only copied out.
    auto it = const_cast<ServerTrustFile*>(this)->FindEntry(server);
    return it == m_entries.end() ? ServerTrust{} : it->trust;
}

bool ServerTrustFile::Set(const std::string& server, const ServerTrust& trust) {
    if (m_state != State::kOk || !StorableServer(server)) return false;
    ServerTrust stored = trust;
    if (!trust.fingerprint.empty()) {
        stored.fingerprint = NormalFingerprint(trust.fingerprint);
        if (stored.fingerprint.empty()) return false;
    }
    auto it = FindEntry(server);
    const bool isDefault = !stored.tlsSeen && stored.fingerprint.empty() && !stored.plainOnly;
    if (isDefault) {
        if (it != m_entries.end()) m_entries.erase(it);
    } else if (it != m_entries.end()) {
        // The entry keeps its first spelling: setting "FTP.ovr.pl" updates an entry stored as
        // "ftp.ovr.pl:21".
        it->trust = stored;
    } else {
        m_entries.push_back({server, stored});
    }
    return true;
}

bool ServerTrustFile::Save() const {
    if (m_state != State::kOk) return false;
    // Built from the entries alone, so '#' lines of the loaded file are not carried over. With no
    // entries the header still goes out, since an empty file would load as damaged.
    std::string text = std::string(kHeader) + "\n";
    for (const Entry& e : m_entries) {
        text += e.server + "\t" + (e.trust.tlsSeen ? "tls" : "-") + "\t" +
                (e.trust.fingerprint.empty() ? "-" : e.trust.fingerprint) + "\t" +
                (e.trust.plainOnly ? "plain" : "-") + "\n";
    }
    return WriteFileAtomically(m_path, text, DataFileMode());
}
