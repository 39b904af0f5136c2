// The login folder's listing: the lines of MLSD and of Unix and Windows LIST read into names,
// kinds and sizes, and the real server asked in each form, refusing, capping or breaking off.
#include "net/ftp_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/utf8_path.h"
#include "net/inet.h"
#include "tests/support/ftp_fixture.h"

namespace {

using inet_impl::ParseListing;
using inet_impl::ParseListLine;
using inet_impl::ParseMlsdLine;

// The defaults let {false} stand for a line that must be refused; the other fields are then not
// compared.
struct Expected {
    bool entry;  // the line is an entry
    std::string name = {};
    bool isFile = false;
    bool sizeKnown = false;
    uint64_t size = 0;
};

// A failed ASSERT leaves only this helper, so the caller's loop goes on to its next line. The
// early return keeps an empty result from being dereferenced once both sides agree that there is
// no entry.
void ExpectEntry(const std::optional<FtpFileInfo>& got, const Expected& e) {
    ASSERT_EQ(got.has_value(), e.entry);
    if (!got) return;
    EXPECT_EQ(got->name, e.name);
    EXPECT_EQ(got->isFile, e.isFile);
    EXPECT_EQ(got->sizeKnown, e.sizeKnown);
    EXPECT_EQ(got->size, e.size);
}

TEST(FtpListingTest, MlsdLines) {
    // The facts end at the first space and the rest is the name, which may hold spaces itself.
    // Fact names and values read in either case, and a trailing carriage return is dropped. A size
    // that is not a number, as 12x, refuses the whole line and is not passed off as an unknown
    // size.
    const struct {
        const char* line;
        Expected expected;
    } cases[] = {
        {"type=file;size=2500;modify=20261217180000;perm=r; IMG_0001.jpg\r",
         {true, "IMG_0001.jpg", true, true, 2500}},
        {"Type=File;Size=0; pusty plik.jpg", {true, "pusty plik.jpg", true, true, 0}},
        {"type=dir;modify=20261217180000; zdjęcia", {true, "zdjęcia", false, false, 0}},
        {"type=cdir; .", {true, ".", false, false, 0}},
        {"type=file;size=12x; a.jpg", {false}},
        {"size=12; a.jpg", {false}},  // no type: no entry
        {"type=file;size=12;", {false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ExpectEntry(ParseMlsdLine(c.line), c.expected);
    }
}

TEST(FtpListingTest, UnixAndWindowsListLines) {
    // The Unix lines vary in what servers differ on: a year in place of the time, and no group
    // column, where 77 must still read as the size. A link keeps its own name without the target
    // and is not a file, though its size of 12 is known. The Windows lines cover years of two and
    // four digits, both clocks, and <DIR>, which gives no size. A line with no readable size and
    // no <DIR> is refused.
    const struct {
        const char* line;
        Expected expected;
    } cases[] = {
        {"-rw-r--r--    1 1000     1000       204800 Dec 17 18:00 IMG_0001.jpg",
         {true, "IMG_0001.jpg", true, true, 204800}},
        {"-rw-------   1 ftp ftp 5 Jan  3  2025 stary plik.jpg",
         {true, "stary plik.jpg", true, true, 5}},
        {"-rw-r--r-- 1 owner 77 Mar 01 09:05 bez grupy.jpg",
         {true, "bez grupy.jpg", true, true, 77}},
        {"drwxr-xr-x    2 ftp      ftp          4096 Dec 17 18:00 zdjęcia",
         {true, "zdjęcia", false, true, 4096}},
        {"lrwxrwxrwx    1 ftp      ftp            12 Dec 17 18:00 a.jpg -> b.jpg",
         {true, "a.jpg", false, true, 12}},
        {"12-17-26  06:00PM               204800 IMG_0001.jpg",
         {true, "IMG_0001.jpg", true, true, 204800}},
        {"12-17-2026  18:00       <DIR>          Nowy folder",
         {true, "Nowy folder", false, false, 0}},
        {"01-02-26  09:15AM                    0 a b.jpg", {true, "a b.jpg", true, true, 0}},
        {"total 12", {false}},
        {"-rw-r--r-- 1 ftp ftp big Dec 17 18:00 a.jpg", {false}},
        {"12-17-26  06:00PM  a.jpg", {false}},
        {"random words here", {false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ExpectEntry(ParseListLine(c.line), c.expected);
    }
}

TEST(FtpListingTest, AListingThatDoesNotReadInItsFormIsRefused) {
    // The same vector serves every call. It must end with 2 names and not 3, so a parse may not
    // add to what an earlier one left.
    std::vector<FtpFileInfo> files;
    // The "total" line and the blank line are no entries, but they must not make the listing fail.
    EXPECT_TRUE(ParseListing(
        FtpListForm::kList, "total 8\r\n-rw-r--r-- 1 ftp ftp 5 Dec 17 18:00 a.jpg\r\n\r\n", files));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, "a.jpg");
    // Bare names are no LIST lines. The whole text is refused, so that the caller does not take an
    // unreadable listing for an empty folder.
    EXPECT_FALSE(ParseListing(FtpListForm::kList, "a.jpg\r\nb.jpg\r\n", files));
    // The same kind of text is valid as a list of names. Lines may end in either way, and a
    // leading "./" is not part of the name.
    EXPECT_TRUE(ParseListing(FtpListForm::kNames, "a.jpg\r\n./b c.jpg\n", files));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].name, "b c.jpg");
    EXPECT_FALSE(files[1].sizeKnown);
}

class FtpListFolderTest : public FtpTest {
  protected:
    void SetUp() override {
        FtpTest::SetUp();
        m_session = InternetOpen("test");
        m_connection =
            InternetConnect(m_session, m_server.Address().c_str(), 0, m_server.User().c_str(),
                            m_server.Password().c_str(), kInternetServiceFtp);
        ASSERT_NE(m_connection, nullptr) << InternetLastErrorText();
        // The files are put straight into the server's folder, so no upload comes before the
        // listing. They cover an ordinary size, an empty file and a name with Polish letters and
        // spaces; the folder checks that kinds are told apart.
        Put("IMG_0001.jpg", std::string(2500, 'a'));
        Put("pusty.jpg", "");
        Put("zdjęcie z podróży.jpg", std::string(70, 'z'));
        std::filesystem::create_directory(m_server.Root() / "stare");
    }
    // A failed SetUp also ends here, with handles that may still be null. The connection goes
    // before its session.
    void TearDown() override {
        if (m_connection) InternetCloseHandle(m_connection);
        if (m_session) InternetCloseHandle(m_session);
        FtpTest::TearDown();
    }
    void Put(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
        // before the server is asked. Binary mode keeps the size exactly as given.
        std::ofstream(m_server.Root() / PathFromUtf8(name), std::ios::binary) << bytes;
    }
    // The files of a listing, as "name size" ("name ?" when the size is unknown), sorted.
    static std::vector<std::string> Files(const FtpListing& listing) {
        std::vector<std::string> out;
        for (const FtpFileInfo& f : listing.files)
            if (f.isFile)
                out.push_back(f.name + (f.sizeKnown ? " " + std::to_string(f.size) : " ?"));
        // Sorted because the order in which a server lists its folder is not fixed.
        std::sort(out.begin(), out.end());
        return out;
    }

    InternetHandle m_session = nullptr;
    InternetHandle m_connection = nullptr;
};

TEST_F(FtpListFolderTest, EachFormTheServerOffers) {
    // Each row refuses one more command, which pushes the client from MLSD to LIST and then to
    // NLST. The Windows row differs only in how the server writes its LIST lines.
    const struct {
        const char* what;
        std::vector<std::string> refused;
        bool windows;
        FtpListForm form;
    } cases[] = {
        {"MLSD", {}, false, FtpListForm::kMlsd},
        {"LIST of a Unix server", {"MLSD"}, false, FtpListForm::kList},
        {"LIST of a Windows server", {"MLSD"}, true, FtpListForm::kList},
        {"NLST alone", {"MLSD", "LIST"}, false, FtpListForm::kNames},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FtpFaults faults;
        faults.listRefused = c.refused;
        faults.listWindows = c.windows;
        m_server.SetFaults(faults);
        FtpListing listing;
        ASSERT_TRUE(FtpListFolder(m_connection, &listing)) << InternetLastErrorText();
        EXPECT_EQ(listing.form, c.form);
        // Names alone do not tell a folder from a file, so "stare" counts as a file here and every
        // size is unknown.
        if (c.form == FtpListForm::kNames) {
            EXPECT_EQ(Files(listing),
                      (std::vector<std::string>{"IMG_0001.jpg ?", "pusty.jpg ?", "stare ?",
                                                "zdjęcie z podróży.jpg ?"}));
        } else {
            EXPECT_EQ(Files(listing), (std::vector<std::string>{"IMG_0001.jpg 2500", "pusty.jpg 0",
                                                                "zdjęcie z podróży.jpg 70"}));
        }
    }
    // The connection goes on as before: a file still goes up, and its size reads.
    InternetHandle file = FtpOpenFile(m_connection, "after.jpg", FtpTransferType::kBinary);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(InternetWriteFile(file, "abc", 3, nullptr));
    // Closing the handle is what completes the upload, so its result is checked before the size is
    // asked for.
    ASSERT_TRUE(InternetCloseHandle(file));
    uint64_t size = 0;
    EXPECT_TRUE(FtpGetFileSize(m_connection, "after.jpg", &size));
    EXPECT_EQ(size, 3u);
    // The four listings, with their refused commands, and the upload all ran over the first login.
    EXPECT_EQ(m_server.LoginCount(), 1);
}

// A listing that is not whole is never taken for one: a name it lacks may be on the server.
TEST_F(FtpListFolderTest, AListingNotWholeIsNone) {
    // The lambdas capture nothing, so they convert to plain function pointers. A code of 0 means
    // that only the failure is checked and not the error number.
    const struct {
        const char* what;
        void (*fault)(FtpFaults&);
        uint32_t code;
    } cases[] = {
        {"every form refused",
         [](FtpFaults& f) {
             f.listRefused = {"MLSD", "LIST", "NLST"};
         },
         kErrorInternetExtendedError},
        {"capped by the server", [](FtpFaults& f) { f.listCap = 2; }, 0},
        {"broken off", [](FtpFaults& f) { f.listCut = 2; }, 0},
        {"broken off, LIST",
         [](FtpFaults& f) {
             f.listRefused = {"MLSD"};
             f.listCut = 1;
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each row, so that a refusal or cut from one row does not carry over into
        // the next.
        FtpFaults faults;
        c.fault(faults);
        m_server.SetFaults(faults);
        FtpListing listing;
        EXPECT_FALSE(FtpListFolder(m_connection, &listing));
        if (c.code) {
            EXPECT_EQ(InternetLastError(), c.code);
        }
    }
    // With the faults gone the same connection must list again: a failed listing may not spoil it.
    m_server.SetFaults({});
    FtpListing listing;
    EXPECT_TRUE(FtpListFolder(m_connection, &listing)) << InternetLastErrorText();
}

}  // namespace
