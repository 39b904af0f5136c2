// The settings' rules, the same for the options dialog and the command line.
#include "settings/settings_rules.h"

#include <gtest/gtest.h>

#include "settings/text_field.h"

namespace {

TEST(SettingsRulesTest, NewerMonthsClampToOneSignedByte) {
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
    SetTextField(s.photoFolder, "/");
    s.searchSubfolders = 1;
    EXPECT_EQ(JudgePhotoFolder(s), PhotoFolderVerdict::kRefused);
    s.searchSubfolders = 0;
    EXPECT_EQ(JudgePhotoFolder(s), PhotoFolderVerdict::kAsk);
    EXPECT_STREQ(PasswordProblem("ab", "ab"), "Za krótkie hasło!");
    EXPECT_STREQ(PasswordProblem("tajne", "tajny"), "Hasła są różne!");
    EXPECT_EQ(PasswordProblem("żółw", "żółw"), nullptr);
}

}  // namespace
