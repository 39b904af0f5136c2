// The settings' rules, the same for the options dialog and the command line.
#include "settings/settings_rules.h"

#include <gtest/gtest.h>

#include "settings/text_field.h"

namespace {

TEST(SettingsRulesTest, NewerMonthsClampToOneSignedByte) {
    // The result stays within 0 to 127: "128" and the twenty-digit text both end at 127, and "-5"
    // ends at 0. Spaces around the number are ignored, but a trailing letter as in "12x" makes the
    // whole text count as 0.
    const std::pair<const char*, int> rows[] = {
        {"", 0},
        {"abc", 0},
        {"0", 0},
        {"6", 6},
        {" 12 ", 12},
        {"127", 127},
        {"128", 127},
        {"200", 127},
        {"-5", 0},
        {"12x", 0},
        {"99999999999999999999", 127},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseNewerMonths(text), expected);
    }
}

TEST(SettingsRulesTest, OptionsImplyKeepingTheServersPhotos) {
    ExportSettings s{};
    s.multipleFolders = 1;
    // onlyNewer stays 0 here, so the 5 months have nothing to limit and are reset. The second half
    // sets onlyNewer and the 6 survives.
    s.newerMonths = 5;
    ApplyOptionRules(s);
    EXPECT_EQ(s.keepServerPhotos, 1);
    EXPECT_EQ(s.newerMonths, 0);  // without the age limit
    s = {};
    s.onlyNewer = 1;
    s.newerMonths = 6;
    ApplyOptionRules(s);
    EXPECT_EQ(s.keepServerPhotos, 1);
    EXPECT_EQ(s.newerMonths, 6);
}

TEST(SettingsRulesTest, FolderAndPasswordAreJudgedAsTheDialogJudgesThem) {
    ExportSettings s{};
    SetTextField(s.photoFolder, "/dom/zdjęcia");
    EXPECT_EQ(JudgePhotoFolder(s), PhotoFolderVerdict::kFine);
    // The root folder gets two verdicts: refused outright when subfolders would be searched too,
    // and a question to the user when they would not.
    SetTextField(s.photoFolder, "/");
    s.searchSubfolders = 1;
    EXPECT_EQ(JudgePhotoFolder(s), PhotoFolderVerdict::kRefused);
    s.searchSubfolders = 0;
    EXPECT_EQ(JudgePhotoFolder(s), PhotoFolderVerdict::kAsk);
    // Equal but two characters long, so the length is the complaint; the next pair is long enough
    // and differs in its last letter. The four letters of "żółw" are enough.
    EXPECT_STREQ(PasswordProblem("ab", "ab"), "Za krótkie hasło!");
    EXPECT_STREQ(PasswordProblem("tajne", "tajny"), "Hasła są różne!");
    EXPECT_EQ(PasswordProblem("żółw", "żółw"), nullptr);
}

TEST(SettingsRulesTest, OnlyAddressesAConnectionCanUseAreServers) {
    // Ports run from 1 to 65535. An IPv6 address needs brackets to carry a port, but may stand
    // bare without one.
    for (const char* good : {"ftp.ovr.pl", "ftp.ovr.pl:21", "host:1", "host:65535", "10.0.0.1:2121",
                             "[::1]:21", "[fe80::1]", "::1"})
        EXPECT_EQ(ServerProblem(good), "") << good;
    // "host:021000" is refused although its value, 21000, would be in range.
    for (const char* bad : {"", "host:0", "host:65536", "host:abc", "host:", "[::1", "[::1]x",
                            "a b", "ftp://host/", "user@host", "host:021000", "[]:21"})
        EXPECT_NE(ServerProblem(bad), "") << bad;
    EXPECT_EQ(ServerProblem("host\x1b[2J"),
              "adres serwera zawiera znak sterujący (np. tabulator albo znak końca wiersza)");
}

TEST(SettingsRulesTest, LoginsAndPasswordsWithoutControlCharacters) {
    EXPECT_STREQ(LoginProblem(""), "Podaj login!");
    EXPECT_EQ(LoginProblem("biuro.żółw"), nullptr);
    // The suffix "xyz" brings each password to at least five characters, so its length cannot be
    // what gets it refused. 0x7f counts as a control character as well.
    for (const char* bad : {"a\tb", "ab\r", "\nab", "a\x7f"}) {
        EXPECT_NE(LoginProblem(bad), nullptr);
        EXPECT_NE(PasswordProblem(bad + std::string("xyz"), bad + std::string("xyz")), nullptr);
    }
}

TEST(SettingsRulesTest, TooLongFieldsAreNamedInGoodPolish) {
    // The limit counts bytes: 62 still fit and 63 do not. The messages below differ in the
    // adjective's gender and in "bajty" or "bajtów", so the wording depends on both the field and
    // the number.
    EXPECT_EQ(TooLongProblem(std::string(62, 'x'), FieldName::kPassword), "");
    EXPECT_EQ(TooLongProblem(std::string(63, 'x'), FieldName::kPassword),
              "hasło jest za długie (najwyżej 62 bajty)");
    EXPECT_EQ(TooLongProblem(std::string(63, 'x'), FieldName::kLogin),
              "login jest za długi (najwyżej 62 bajty)");
    EXPECT_EQ(TooLongProblem(std::string(127, 'x'), FieldName::kServer),
              "adres serwera jest za długi (najwyżej 126 bajtów)");
}

}  // namespace
