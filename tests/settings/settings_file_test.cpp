/*
 * Checks that the export settings survive being encoded to bytes and decoded, and then being
 * saved, loaded and updated on disk. Defaults and Filled build two records that differ in every
 * field, so decoding one over the other shows up a field that was not written. FilledLayout works
 * out where the items end, for the tests that cut the bytes short. The file tests work in the
 * fixture's data folder, and the last one has two holders of the settings write to the same file
 * in turn.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "settings/text_field.h"
#include "store/data_file.h"
#include "tests/support/data_folder_fixture.h"
#include "tests/support/system_features.h"

namespace {

ExportSettings Defaults() {
    ExportSettings s;
    SetDefaults(s);
    return s;
}

// A record far from the defaults in every field.
ExportSettings Filled() {
    ExportSettings s;
    // Puts a non-zero byte behind every text before it is set. ExpectSame compares whole fields,
    // so it holds only if setting and decoding a text also overwrite what follows its terminator.
    std::memset(&s, 0x5A, sizeof s);
    SetTextField(s.offersFolder, "/home/biuro/oferty/");
    SetTextField(s.photoFolder, "/home/biuro/zdjęcia");
    s.searchSubfolders = 0;
    SetTextField(s.server, "ftp.example.test");
    SetTextField(s.login, "agencja");
    SetTextField(s.password, "tajne hasło");
    s.keepServerPhotos = 1;
    s.multipleFolders = 0;
    s.onlyNewer = 1;
    s.newerMonths = 6;
    return s;
}

// Goes field by field rather than over the whole record, so any padding between the fields does
// not count.
void ExpectSame(const ExportSettings& a, const ExportSettings& b) {
    EXPECT_EQ(a.keepServerPhotos, b.keepServerPhotos);
    EXPECT_EQ(a.multipleFolders, b.multipleFolders);
    EXPECT_EQ(a.onlyNewer, b.onlyNewer);
    EXPECT_EQ(a.newerMonths, b.newerMonths);
    EXPECT_EQ(a.searchSubfolders, b.searchSubfolders);
    // Whole fields, so that nothing is left behind the terminator.
    EXPECT_EQ(0, std::memcmp(a.offersFolder, b.offersFolder, sizeof a.offersFolder));
    EXPECT_EQ(0, std::memcmp(a.photoFolder, b.photoFolder, sizeof a.photoFolder));
    EXPECT_EQ(0, std::memcmp(a.server, b.server, sizeof a.server));
    EXPECT_EQ(0, std::memcmp(a.login, b.login, sizeof a.login));
    EXPECT_EQ(0, std::memcmp(a.password, b.password, sizeof a.password));
}

TEST(ExportSettings, DefaultsAndCopy) {
    ExportSettings s = Defaults();
    // No folder until the user picks one (the dialogs then open in the home folder).
    EXPECT_EQ(TextOf(s.offersFolder), "");
    EXPECT_EQ(TextOf(s.photoFolder), "");
    EXPECT_EQ(s.searchSubfolders, 1u);
    EXPECT_EQ(TextOf(s.server), DefaultServer());
    EXPECT_EQ(TextOf(s.login), "portal");
    EXPECT_EQ(TextOf(s.password), "");
    // The OR is zero only when all three flags are.
    EXPECT_EQ(s.keepServerPhotos | s.multipleFolders | s.onlyNewer, 0);
    EXPECT_EQ(s.newerMonths, 0);

    ExportSettings copy;
    // Neither record uses this filler, so a field that CopySettings missed could not match by
    // chance.
    std::memset(&copy, 0x77, sizeof copy);
    CopySettings(copy, Filled());
    ExpectSame(copy, Filled());
}

TEST(SettingsEncoding, EmptyTextsGiveFiftyTwoBytesAndEachTextAddsItsLength) {
    ExportSettings s = Defaults();
    // The password is not in the list because it is already empty in the defaults.
    for (char* f : {s.offersFolder, s.photoFolder, s.server, s.login}) f[0] = '\0';
    // 4 bytes for the first item, 8 for each of the five empty texts and 8 for the closing
    // options: 4 + 40 + 8 = 52.
    EXPECT_EQ(EncodeSettings(s, 1).size(), 52u);
    SetTextField(s.login, "ab");
    // Six characters but ten bytes in UTF-8, so the size below comes to 52 + 2 + 10 = 64.
    SetTextField(s.server, "zażółć");  // bytes, not characters
    EXPECT_EQ(EncodeSettings(s, 1).size(), 52u + 2 + std::strlen("zażółć"));
}

TEST(SettingsEncoding, FirstItemIsPlainAndTextsAreScrambled) {
    ExportSettings s = Filled();
    // Four different bytes, so the check below also fixes their order in the file: lowest byte
    // first.
    s.searchSubfolders = 0x01020304;
    std::string bytes = EncodeSettings(s, 42);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(bytes.find("tajne"), std::string::npos);
    EXPECT_EQ(bytes.find("agencja"), std::string::npos);
}

TEST(SettingsEncoding, SameSeedSameBytesOtherSeedOtherBytesSameRecord) {
    ExportSettings s = Filled();
    std::string a = EncodeSettings(s, 1000);
    EXPECT_EQ(a, EncodeSettings(s, 1000));
    std::string b = EncodeSettings(s, 1001);
    EXPECT_NE(a, b);
    for (const std::string& bytes : {a, b}) {
        ExportSettings back = Defaults();
        // Decoding is not told the seed, so whatever it needs to undo the scrambling has to be in
        // the bytes themselves.
        DecodeSettings(bytes, back);
        ExpectSame(back, s);
    }
}

TEST(SettingsEncoding, RoundTrips) {
    // The rows go to the limits of the fields: texts one byte shorter than their arrays, which
    // leaves room for the terminator, and months at both ends of a signed byte, where a lost sign
    // would show.
    struct Case {
        const char* name;
        void (*edit)(ExportSettings&);
    } cases[] = {
        {"defaults with empty password", [](ExportSettings&) {}},
        {"259-byte offers folder",
         [](ExportSettings& s) { SetTextField(s.offersFolder, std::string(259, 'o')); }},
        {"high bytes",
         [](ExportSettings& s) { SetTextField(s.photoFolder, "\x80\x9f\xa5\xb9\xff"); }},
        {"months -1", [](ExportSettings& s) { s.onlyNewer = 1, s.newerMonths = -1; }},
        {"months -128", [](ExportSettings& s) { s.onlyNewer = 1, s.newerMonths = -128; }},
        {"months 127", [](ExportSettings& s) { s.onlyNewer = 1, s.newerMonths = 127; }},
        {"longest texts",
         [](ExportSettings& s) {
             SetTextField(s.server, std::string(127, 's'));
             SetTextField(s.login, std::string(63, 'l'));
             SetTextField(s.password, std::string(63, 'p'));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportSettings s = Defaults();
        c.edit(s);
        for (uint32_t seed : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            // Starts from the filled record, so an empty text in the file must really clear the
            // longer one already there.
            ExportSettings back = Filled();
            DecodeSettings(EncodeSettings(s, seed), back);
            ExpectSame(back, s);
        }
    }
}

// Sizes of the items in a file written for Filled().
struct Layout {
    std::string bytes;
    // Length of a file that stops after the password, with neither the offers folder nor the
    // options.
    std::size_t afterPassword;
    // Length of a file that has the offers folder but still no options.
    std::size_t afterOffers;
};

Layout FilledLayout() {
    ExportSettings s = Filled();
    Layout l;
    l.bytes = EncodeSettings(s, 7);
    std::size_t texts = std::strlen(s.photoFolder) + std::strlen(s.server) + std::strlen(s.login) +
                        std::strlen(s.password);
    // The first item takes 4 bytes and each of the four texts 8 plus its length. For Filled() the
    // texts are 20, 16, 7 and 12 bytes long, so this is 4 + 32 + 55 = 91.
    l.afterPassword = 4 + 4 * 8 + texts;
    // With the 19 bytes of the offers folder this gives 91 + 8 + 19 = 118, and the 8 bytes of
    // options bring the whole file to 126.
    l.afterOffers = l.afterPassword + 8 + std::strlen(s.offersFolder);
    EXPECT_EQ(l.bytes.size(), l.afterOffers + 8);
    return l;
}

TEST(SettingsEncoding, OlderShorterFilesKeepTheMissingFields) {
    Layout l = FilledLayout();
    ExportSettings expected = Filled();

    ExportSettings s = Defaults();
    // The file ends on an item boundary here, so what it has is taken and the rest stays as the
    // caller set it.
    DecodeSettings(l.bytes.substr(0, l.afterPassword), s);
    EXPECT_EQ(TextOf(s.password), TextOf(expected.password));
    EXPECT_EQ(TextOf(s.photoFolder), TextOf(expected.photoFolder));
    EXPECT_EQ(s.searchSubfolders, expected.searchSubfolders);
    EXPECT_EQ(TextOf(s.offersFolder), "");
    EXPECT_EQ(s.keepServerPhotos | s.multipleFolders | s.onlyNewer | s.newerMonths, 0);

    s = Defaults();
    // Neither the default 0 nor the 6 of the full file, so finding 3 afterwards proves that the
    // field was left alone.
    s.newerMonths = 3;
    DecodeSettings(l.bytes.substr(0, l.afterOffers), s);
    EXPECT_EQ(TextOf(s.offersFolder), TextOf(expected.offersFolder));
    EXPECT_EQ(s.newerMonths, 3);
    EXPECT_EQ(s.onlyNewer, 0);
}

TEST(SettingsEncoding, AFileCutAnywhereLeavesEveryFieldDefined) {
    Layout l = FilledLayout();
    // Starts at 0, so an empty file is covered, and stops one byte short of the whole one. Most of
    // the cuts fall inside an item.
    for (std::size_t cut = 0; cut < l.bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        ExportSettings s = Defaults();
        DecodeSettings(l.bytes.substr(0, cut), s);
        // Every text is terminated inside its field and is either the old or the new value.
        for (auto [field, width] : {std::pair<const char*, std::size_t>{s.photoFolder, 260},
                                    {s.server, 128},
                                    {s.login, 64},
                                    {s.password, 64},
                                    {s.offersFolder, 260}})
            ASSERT_NE(std::memchr(field, 0, width), nullptr);
        // A text is taken whole or not at all: an item cut in the middle must not leave part of
        // "agencja" behind.
        EXPECT_TRUE(TextOf(s.login) == "portal" || TextOf(s.login) == "agencja");
        EXPECT_TRUE(TextOf(s.offersFolder) == "" ||
                    TextOf(s.offersFolder) == "/home/biuro/oferty/");
    }
}

TEST(SettingsEncoding, ATextLongerThanItsFieldIsCutAtACharacterBoundary) {
    // A login item of 72 bytes: written as the (wider) photo folder, then the two items swapped.
    ExportSettings wide = Defaults();
    // 62 + 2 + 8 = 72 bytes, while the login field holds 63 and a terminator. The photo folder, at
    // 260, can carry it to the encoder uncut.
    std::string longLogin = std::string(62, 'a') + "ż" + "bbbbbbbb";  // ż takes bytes 62 and 63
    SetTextField(wide.photoFolder, longLogin);
    std::string bytes = EncodeSettings(wide, 3);
    // Swap the photo folder item and the login item: items 2 and 4.
    std::size_t p = 4, pLen = 8 + longLogin.size();
    // An item is 8 bytes plus its text, so the offsets follow from the lengths: the photo item
    // takes bytes 4 to 83 and the server item starts at 84.
    std::size_t s = p + pLen, sLen = 8 + std::strlen(wide.server);
    std::size_t l = s + sLen, lLen = 8 + std::strlen(wide.login);
    // Items are moved whole, so each must decode by itself wherever it stands. The server item
    // shifts as well, because the 14-byte login item now stands before it in place of the 80-byte
    // one.
    std::string swapped = bytes.substr(0, 4) + bytes.substr(l, lLen) + bytes.substr(s, sLen) +
                          bytes.substr(p, pLen) + bytes.substr(l + lLen);
    ExportSettings back = Defaults();
    DecodeSettings(swapped, back);
    EXPECT_EQ(TextOf(back.photoFolder), "portal");
    // A plain cut at 63 bytes would keep the first half of the "ż", so the text ends one byte
    // earlier.
    EXPECT_EQ(TextOf(back.login), std::string(62, 'a'));  // "ż" would not fit whole
}

class SettingsFileTest : public DataFolderTest {};

TEST_F(SettingsFileTest, NoFileLeavesTheRecordAlone) {
    ExportSettings s = Filled();
    // With no file the result is false and the record is untouched, so a caller can fill in
    // defaults first and load over them.
    EXPECT_FALSE(LoadSettings(s));
    ExpectSame(s, Filled());
}

TEST_F(SettingsFileTest, SaveThenLoadAndFilePermissions) {
    ASSERT_TRUE(SaveSettings(Filled()));
    ExportSettings back = Defaults();
    ASSERT_TRUE(LoadSettings(back));
    ExpectSame(back, Filled());

    const bool modes = SystemHas(SystemFeature::kPermissionBits);
    if (modes) {
        EXPECT_EQ(ModeOf(DataFilePath(kSettingsFileName)), 0600u);
    }
    // The same folder, now with true as the second argument: the file that was saved as 0600 must
    // come out as 0660 when it is saved again.
    SetDataFolder(m_data.Path().string(), true);
    ASSERT_TRUE(SaveSettings(Filled()));
    if (modes) {
        EXPECT_EQ(ModeOf(DataFilePath(kSettingsFileName)), 0660u);
    }
    // No temporary file is left behind: the settings and the data folder's lock file only.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_data.Path()), {}), 2);
    EXPECT_TRUE(std::filesystem::exists(DataFilePath(kLockFileName)));
}

TEST_F(SettingsFileTest, AFailedSaveKeepsTheEarlierFile) {
    ASSERT_TRUE(SaveSettings(Filled()));
    std::string before = m_data.Read(kSettingsFileName);
    // A folder that does not exist, so the save has nowhere to write. The earlier file is still
    // read through m_data, which does not follow this change.
    SetDataFolder((m_data.Path() / "missing").string(), false);
    EXPECT_FALSE(SaveSettings(Defaults()));
    EXPECT_EQ(m_data.Read(kSettingsFileName), before);
}

}  // namespace

// Each face writes only what its user changed, over the file as it is now: what the other face
// saved meanwhile stays, field by field.
TEST_F(SettingsFileTest, AnUpdateWritesOnlyItsFieldsOverTheFileAsItIsNow) {
    ExportSettings window;
    SetDefaults(window);
    SetTextField(window.password, "stare");
    SetTextField(window.server, "ftp.stary.pl");
    ASSERT_TRUE(SaveSettings(window));
    // The values the window started from. Comparing against them, not against the file, is what
    // tells the user's own changes from those made elsewhere.
    const ExportSettings shown = window;

    // Meanwhile the command line changes the password and the server.
    ExportSettings admin = window;
    SetTextField(admin.password, "nowe");
    SetTextField(admin.server, "ftp.nowy.pl");
    // Only the fields in the mask are taken from the record; the others keep what the file holds.
    ASSERT_TRUE(UpdateSettings(admin, ChangedSettingsFields(window, admin)));

    // The window, which still holds the old ones, changes the login and the options.
    SetTextField(window.login, "biuro");
    SetTextField(window.offersFolder, "/oferty/");
    window.multipleFolders = window.keepServerPhotos = 1;
    // The window's password and server are out of date, but they equal those in shown, so their
    // bits stay clear and the newer values in the file survive.
    const unsigned fields = ChangedSettingsFields(shown, window);
    // The two flags changed above share the single options bit, so options are written together,
    // not one by one.
    EXPECT_EQ(fields, unsigned{kFieldLogin | kFieldOffersFolder | kFieldOptions});
    // Receives the record as merged and written, which is how the window can learn of the new
    // password without loading the file again.
    ExportSettings saved;
    ASSERT_TRUE(UpdateSettings(window, fields, nullptr, &saved));

    ExportSettings file;
    SetDefaults(file);
    ASSERT_TRUE(LoadSettings(file));
    EXPECT_EQ(TextOf(file.password), "nowe");
    EXPECT_EQ(TextOf(file.server), "ftp.nowy.pl");
    EXPECT_EQ(TextOf(file.login), "biuro");
    EXPECT_EQ(TextOf(file.offersFolder), "/oferty/");
    EXPECT_EQ(file.multipleFolders, 1);
    EXPECT_EQ(TextOf(saved.password), "nowe");

    // Nothing changed: the file is written anew (fresh keys) and says the same.
    ASSERT_TRUE(UpdateSettings(window, 0));
    ExportSettings again;
    SetDefaults(again);
    ASSERT_TRUE(LoadSettings(again));
    EXPECT_EQ(ChangedSettingsFields(file, again), 0u);
}
