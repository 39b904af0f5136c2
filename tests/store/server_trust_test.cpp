/*
 * Checks the file that remembers, for each server, whether TLS was seen, which certificate
 * fingerprint belongs to it and whether plain FTP is accepted. Records go in through Set, reach
 * the disk with Save and come back through Load and Find, with different spellings of one server
 * leading to one record. Load also settles a state that governs everything after it: when the file
 * is damaged or unreadable, Find gives a strict answer for any server asked here, and
 * FtpSecurityFor turns that into required TLS. In those states the file on disk must stay
 * untouched.
 */
#include "store/server_trust.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "export/server_security.h"
#include "net/inet.h"
#include "store/data_file.h"
#include "tests/support/data_folder_fixture.h"
#include "tests/support/system_features.h"

namespace {

// 32 pairs of upper-case hex digits joined by colons, the form in which a fingerprint is stored.
const std::string kPrint =
    "0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9:0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:"
    "F9";

class ServerTrustTest : public DataFolderTest {
  protected:
    std::string Path() const { return DataFilePath(kServerTrustFileName); }
};

// What is written, byte for byte, and read back.
TEST_F(ServerTrustTest, WritesOneLinePerServerAndReadsItBack) {
    // Nothing has been saved yet: a missing file loads as kOk without records, unlike an empty
    // one, which counts as damaged.
    ServerTrustFile file = ServerTrustFile::Load(Path());
    ASSERT_EQ(file.GetState(), ServerTrustFile::State::kOk);
    EXPECT_TRUE(file.Set("ftp.ovr.pl", {true, "", false}));
    // Any case, with or without colons: kept in the form openssl prints.
    std::string lower;
    // The cast to unsigned char is needed because tolower is undefined for negative values.
    for (char ch : kPrint)
        if (ch != ':') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(file.Set("ftp.example.com:2121", {true, lower, false}));
    EXPECT_TRUE(file.Set("10.0.0.5", {false, "", true}));
    EXPECT_TRUE(file.Set("gone.example.com", {true, "", false}));
    EXPECT_TRUE(file.Set("gone.example.com", {}));  // a default record removes the line
    ASSERT_TRUE(file.Save());

    // Servers keep the order in which they were set, and "-" stands for a field without a value.
    // The lower-case fingerprint without colons comes out as kPrint.
    EXPECT_EQ(m_data.Read(kServerTrustFileName),
              "ovre.tls 1\n"
              "ftp.ovr.pl\ttls\t-\t-\n"
              "ftp.example.com:2121\ttls\t" +
                  kPrint +
                  "\t-\n"
                  "10.0.0.5\t-\t-\tplain\n");
    if (SystemHas(SystemFeature::kPermissionBits)) {
        EXPECT_EQ(ModeOf(Path()), DataFileMode());
    }

    ServerTrustFile again = ServerTrustFile::Load(Path());
    ASSERT_EQ(again.GetState(), ServerTrustFile::State::kOk);
    ServerTrust t = again.Find("ftp.example.com:2121");
    EXPECT_TRUE(t.tlsSeen);
    EXPECT_EQ(t.fingerprint, kPrint);
    EXPECT_FALSE(t.plainOnly);
    EXPECT_TRUE(again.Find("10.0.0.5").plainOnly);
    EXPECT_FALSE(again.Find("gone.example.com").tlsSeen);
}

// One server however the settings spell it; another port is another server.
TEST_F(ServerTrustTest, ServerTextsNameTheSameServer) {
    ServerTrustFile file = ServerTrustFile::Load(Path());
    ASSERT_TRUE(file.Set("ftp.ovr.pl", {true, "", false}));
    ASSERT_TRUE(file.Set("[::1]", {true, "", false}));
    // Case does not matter, and port 21 equals no port, also after a bracketed IPv6 address.
    for (const char* same : {"ftp.ovr.pl", "FTP.Ovr.PL", "ftp.ovr.pl:21", "[::1]:21"})
        EXPECT_TRUE(file.Find(same).tlsSeen) << same;
    for (const char* other : {"ftp.ovr.pl:2121", "ovr.pl", "ftp.ovr.pl.example"})
        EXPECT_FALSE(file.Find(other).tlsSeen) << other;
    // Setting it again under another spelling changes the one line.
    ASSERT_TRUE(file.Set("FTP.OVR.PL:21", {true, kPrint, false}));
    ASSERT_TRUE(file.Save());
    // The changed record keeps its place as the first line and is written in lower case without
    // ":21".
    EXPECT_EQ(m_data.Read(kServerTrustFileName),
              "ovre.tls 1\nftp.ovr.pl\ttls\t" + kPrint + "\t-\n[::1]\ttls\t-\t-\n");
}

TEST_F(ServerTrustTest, RefusesWhatCannotBeStored) {
    ServerTrustFile file = ServerTrustFile::Load(Path());
    EXPECT_FALSE(file.Set("", {true, "", false}));
    // A tab separates fields and a newline ends a record, so either one inside a server name would
    // break the file's format.
    EXPECT_FALSE(file.Set("a\tb", {true, "", false}));
    EXPECT_FALSE(file.Set("a\nb", {true, "", false}));
    EXPECT_FALSE(file.Set("ftp.ovr.pl", {true, "AB:CD", false}));
    // 33 pairs, one too many; the fingerprint before it has just two.
    EXPECT_FALSE(file.Set("ftp.ovr.pl", {true, kPrint + ":00", false}));
    // A refused Set does not spoil the object: it can still be saved and holds no trace of the
    // rejected records.
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(m_data.Read(kServerTrustFileName), "ovre.tls 1\n");
}

// A file that does not read: no server may fall back to plain FTP because of it, no trust is
// made up, and the file stays as it is.
TEST_F(ServerTrustTest, DamagedFileIsStrictAndKeptAsItIs) {
    const std::string good = "ovre.tls 1\nftp.ovr.pl\t-\t-\tplain\n";
    struct Case {
        const char* name;
        // A std::string rather than a pointer, because the binary case contains a zero byte.
        std::string text;
        int line;
    };
    const Case cases[] = {
        {"empty", "", 1},
        {"no first line", "ftp.ovr.pl\ttls\t-\t-\n", 1},
        {"another version", "ovre.tls 2\nftp.ovr.pl\ttls\t-\t-\n", 1},
        {"three fields", "ovre.tls 1\n# note\nftp.ovr.pl\ttls\t-\n", 3},
        {"five fields", "ovre.tls 1\nftp.ovr.pl\ttls\t-\t-\t-\n", 2},
        {"unknown flag", "ovre.tls 1\nftp.ovr.pl\tyes\t-\t-\n", 2},
        {"bad fingerprint", "ovre.tls 1\nftp.ovr.pl\ttls\tAB:CD\t-\n", 2},
        {"server twice", "ovre.tls 1\nftp.ovr.pl\t-\t-\t-\nFTP.ovr.pl:21\ttls\t-\t-\n", 3},
        {"cut short", "ovre.tls 1\nftp.ovr.pl\t-\t-\tpla", 2},
        {"binary", std::string("ovre.tls 1\n\x01\x02\0\x03\n", 16), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_data.Write(kServerTrustFileName, c.text);
        ServerTrustFile file = ServerTrustFile::Load(Path());
        EXPECT_EQ(file.GetState(), ServerTrustFile::State::kDamaged);
        EXPECT_EQ(file.DamagedLine(), c.line);
        // One server that most of the texts mention and one that none does: both get the same
        // strict answer, so nothing is taken from the lines that did read.
        for (const char* server : {"ftp.ovr.pl", "never.seen.example"}) {
            ServerTrust t = file.Find(server);
            EXPECT_TRUE(t.tlsSeen);
            EXPECT_TRUE(t.fingerprint.empty());
            EXPECT_FALSE(t.plainOnly);
            FtpSecurity s = FtpSecurityFor(t);
            EXPECT_TRUE(s.requireTls);
            EXPECT_FALSE(s.plainOnly);
        }
        // Set fails even for a valid record, and Save writes nothing, so the user's damaged file
        // is still there to be repaired.
        EXPECT_FALSE(file.Set("ftp.ovr.pl", {true, "", false}));
        EXPECT_FALSE(file.Save());
        EXPECT_EQ(m_data.Read(kServerTrustFileName), c.text);
    }
    // The same file repaired reads again.
    m_data.Write(kServerTrustFileName, good);
    // The state belongs to the loaded object, so a repaired file needs a new Load.
    ServerTrustFile file = ServerTrustFile::Load(Path());
    EXPECT_EQ(file.GetState(), ServerTrustFile::State::kOk);
    EXPECT_TRUE(file.Find("ftp.ovr.pl").plainOnly);
}

TEST_F(ServerTrustTest, UnreadableFileIsStrictToo) {
    std::filesystem::create_directory(Path());  // a folder where the file should be
    ServerTrustFile file = ServerTrustFile::Load(Path());
    // What cannot be read at all has its own state, apart from kDamaged, but leads to the same
    // required TLS.
    EXPECT_EQ(file.GetState(), ServerTrustFile::State::kUnreadable);
    EXPECT_TRUE(FtpSecurityFor(file.Find("ftp.ovr.pl")).requireTls);
    EXPECT_FALSE(file.Save());
    EXPECT_TRUE(std::filesystem::is_directory(Path()));

    std::filesystem::remove(Path());
    // The header is valid and the rest is one long comment line of 2 MiB, so it is the size that
    // makes the file count as unreadable.
    m_data.Write(kServerTrustFileName, "ovre.tls 1\n" + std::string(2 * 1024 * 1024, '#') + "\n");
    EXPECT_EQ(ServerTrustFile::Load(Path()).GetState(), ServerTrustFile::State::kUnreadable);
}

}  // namespace
