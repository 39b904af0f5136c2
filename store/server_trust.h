// What the program remembers per FTP server about TLS, in "ovre.tls" in the data folder: that
// the server was reached over TLS (so a later connection on which it no longer offers TLS is
// refused), the certificate the user chose to trust, and the user's deliberate choice of plain
// FTP for a server whose TLS is broken. No password, nothing secret.
//
// The file is text, one line per server after a first line "ovre.tls 1":
//   SERVER <TAB> tls|- <TAB> FINGERPRINT|- <TAB> plain|-
// e.g. "ftp.ovr.pl\ttls\tAB:CD:...:EF\t-". Lines beginning with '#' and empty lines are
// skipped. The server is the text of the settings; "FTP.ovr.pl", "ftp.ovr.pl" and
// "ftp.ovr.pl:21" are one server. A user may remove a server's line (or the whole file) to
// forget what is remembered about it: its certificate is then asked about again, and plain
// FTP is accepted again until TLS is seen.
//
// A damaged file (no first line, a line that does not read, a server twice) or one that cannot
// be read is never taken for "nothing remembered", which would let a server go back to plain
// FTP unnoticed: every server then reads as reached over TLS with no trusted certificate (the
// strictest answer), and the file is never written over, so that nothing in it is lost. The
// caller says so to the user, who repairs or removes the file.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* kServerTrustFileName = "ovre.tls";

struct ServerTrust {
    bool tlsSeen = false;     // the server was reached over TLS
    std::string fingerprint;  // SHA-256 of a certificate the user trusted ("AB:CD:..."), or empty
    bool plainOnly = false;   // the user chose plain FTP for this server
};

class ServerTrustFile {
  public:
    enum class State {
        kOk,          // read, or there is no file yet
        kDamaged,     // the file does not read (DamagedLine() says where)
        kUnreadable,  // the file is there but cannot be read (rights, too long, not a file)
    };

    // Reads `path` (normally DataFilePath(kServerTrustFileName)).
    static ServerTrustFile Load(const std::string& path);

    State GetState() const { return m_state; }
    // The first line that does not read (1-based); 0 when the file is not damaged.
    int DamagedLine() const { return m_damagedLine; }

    // The record of `server`; a server not in the file has the default record. In a file that
    // is not kOk, every server has the strictest record (see above).
    ServerTrust Find(const std::string& server) const;
    // Changes the record of `server` in memory (a default record removes its line). False for a
    // server text that cannot be stored (empty, a tab or a line break in it), a fingerprint that
    // is not one, or a file that is not kOk.
    bool Set(const std::string& server, const ServerTrust& trust);
    // Writes the file atomically (temporary file, sync, rename), readable as the other data
    // files. False when the file is not kOk or the write failed; the file on disk is then
    // unchanged.
    bool Save() const;

  private:
    struct Entry {
        std::string server;  // as given
        ServerTrust trust;
    };
    std::vector<Entry>::iterator FindEntry(const std::string& server);

    std::string m_path;
    State m_state = State::kOk;
    int m_damagedLine = 0;
    std::vector<Entry> m_entries;
};
