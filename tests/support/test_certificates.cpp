/*
 * Makes keys and certificates by running the openssl program in a temporary folder. Each maker
 * needs an openssl configuration, mostly one it has just written from Config, and passes its
 * command lines to Run, which turns a failure into an exception. The makers work together only
 * through file names in that folder (.cnf, .key, .pem), so the order in the constructor counts:
 * "ca" must exist before anything is signed with it, and "server" before the expired certificate,
 * which reuses server.cnf.
 */
#include "tests/support/test_certificates.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "tests/support/child_process.h"

namespace {

constexpr const char* kOpenssl = "/usr/bin/openssl";

// "prompt = no" makes openssl take the subject from [dn] as it stands instead of asking at the
// terminal. The [ext] section has no effect by itself: a command applies it by naming it with
// "-extensions ext". `extensions` is pasted in as finished "key = value" lines.
std::string Config(const std::string& commonName, const std::string& extensions) {
    return "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = " + commonName + "\n[ext]\n" +
           extensions;
}

}  // namespace

TestCertificates::TestCertificates() {
    MakeAuthority("ca", "OVR test authority");
    MakeAuthority("unknown-ca", "OVR unknown authority");
    MakeServer("server", "DNS:localhost, IP:127.0.0.1");
    MakeServer("other-name", "DNS:elsewhere.invalid");
    MakeExpiredServer();
    MakeSelfSigned("self-signed");
    MakeSelfSigned("self-signed-2");
}

// With "-x509" the new key signs its own certificate, so no authority is involved. Two calls give
// the same subject and host names but different keys, hence different fingerprints.
void TestCertificates::MakeSelfSigned(const std::string& name) {
    std::string config =
        m_dir.Write(name + ".cnf", Config("localhost",
                                          "basicConstraints = critical, CA:FALSE\n"
                                          "keyUsage = critical, digitalSignature\n"
                                          "extendedKeyUsage = serverAuth\n"
                                          "subjectAltName = DNS:localhost, IP:127.0.0.1\n"));
    // "-nodes" leaves the key file unencrypted, so that a server can load it without a passphrase.
    Run({kOpenssl, "req", "-x509", "-config", config, "-extensions", "ext", "-newkey", "ec",
         "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", m_dir / (name + ".key"),
         "-out", m_dir / (name + ".pem"), "-days", "2"});
}

std::string TestCertificates::Fingerprint(const std::string& certFile) const {
    std::string out = m_dir / "fingerprint.txt";
    std::filesystem::remove(out);  // RunProgram appends
    if (!RunProgram({kOpenssl, "x509", "-in", certFile, "-noout", "-fingerprint", "-sha256"}, out))
        throw std::runtime_error("openssl x509 failed: " + m_dir.Read("fingerprint.txt"));
    // "sha256 Fingerprint=AB:CD:...\n"
    std::string text = m_dir.Read("fingerprint.txt");
    // Cutting at the first '=' does not depend on how the label before it is spelled; the hex
    // pairs and colons after it contain none.
    std::size_t equals = text.find('=');
    if (equals == std::string::npos) throw std::runtime_error("no fingerprint: " + text);
    text = text.substr(equals + 1);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// All commands append to one log, so the message of a failure also carries the output of the
// commands before it, the failing one last.
void TestCertificates::Run(const std::vector<std::string>& args) {
    std::string log = m_dir / "openssl.log";
    if (!RunProgram(args, log))
        throw std::runtime_error("openssl failed: " + m_dir.Read("openssl.log"));
}

// The hashed subjectKeyIdentifier is what "authorityKeyIdentifier = keyid" in MakeServer refers
// to, and keyCertSign with CA:TRUE is what lets a verifier accept this certificate as an issuer.
void TestCertificates::MakeAuthority(const std::string& name, const std::string& commonName) {
    std::string config =
        m_dir.Write(name + ".cnf", Config(commonName,
                                          "basicConstraints = critical, CA:TRUE\n"
                                          "keyUsage = critical, keyCertSign, cRLSign\n"
                                          "subjectKeyIdentifier = hash\n"));
    Run({kOpenssl, "req", "-x509", "-config", config, "-extensions", "ext", "-newkey", "ec",
         "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", m_dir / (name + ".key"),
         "-out", m_dir / (name + ".pem"), "-days", "2"});
}

// Two steps: a key with a signing request, then the authority's signature on it. `name` becomes
// both the file name and the CN; the hosts the certificate is good for are in `altNames`.
void TestCertificates::MakeServer(const std::string& name, const std::string& altNames) {
    std::string config = m_dir.Write(name + ".cnf", Config(name,
                                                           "basicConstraints = critical, CA:FALSE\n"
                                                           "keyUsage = critical, digitalSignature\n"
                                                           "extendedKeyUsage = serverAuth\n"
                                                           "authorityKeyIdentifier = keyid\n"
                                                           "subjectAltName = " +
                                                               altNames + "\n"));
    std::string request = m_dir / (name + ".csr");
    Run({kOpenssl, "req", "-new", "-config", config, "-newkey", "ec", "-pkeyopt",
         "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", m_dir / (name + ".key"), "-out",
         request});
    // One issuer must not use a serial twice: "server" gets 2, another name 3, and the expired
    // certificate 4 from its serial file. The request carries no extensions, so they are given
    // here with "-extfile".
    Run({kOpenssl, "x509", "-req", "-in", request, "-CA", CaFile(), "-CAkey", m_dir / "ca.key",
         "-set_serial", name == "server" ? "2" : "3", "-days", "2", "-out", m_dir / (name + ".pem"),
         "-extfile", config, "-extensions", "ext"});
}

void TestCertificates::MakeExpiredServer() {
    // "openssl x509" signs only from now on; "openssl ca" takes any dates, with its little
    // database.
    std::string signing = m_dir.Write(
        "sign.cnf",
        "[ca]\ndefault_ca = test\n[test]\ndatabase = " + LinuxPath(m_dir / "index.txt") +
            "\nserial = " + LinuxPath(m_dir / "serial") +
            "\nnew_certs_dir = " + LinuxPath(m_dir.Path().string()) +
            "\ndefault_md = sha256\npolicy = any\n[any]\ncommonName = supplied\n");
    // An empty database is one with nothing issued yet; "openssl ca" wants the file to exist.
    m_dir.Write("index.txt", "");
    // The next serial to issue, in hex with an even number of digits.
    m_dir.Write("serial", "04\n");
    std::string config = m_dir / "server.cnf";
    std::string request = m_dir / "expired.csr";
    Run({kOpenssl, "req", "-new", "-config", config, "-newkey", "ec", "-pkeyopt",
         "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", ExpiredKey(), "-out", request});
    // "-batch" signs without asking for confirmation, and "-notext" keeps the readable dump out,
    // leaving the PEM block alone.
    Run({kOpenssl,      "ca",
         "-batch",      "-notext",
         "-config",     signing,
         "-cert",       CaFile(),
         "-keyfile",    m_dir / "ca.key",
         "-in",         request,
         "-out",        ExpiredCert(),
         "-startdate",  "20200101000000Z",
         "-enddate",    "20200201000000Z",
         "-extfile",    config,
         "-extensions", "ext"});
}
