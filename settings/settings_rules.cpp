#include "settings/settings_rules.h"

#include <charconv>

#include "base/utf8.h"
#include "settings/text_field.h"

int8_t ParseNewerMonths(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    long long value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec == std::errc::result_out_of_range) return text.starts_with('-') ? 0 : kMaxNewerMonths;
    if (ec != std::errc() || ptr != end) return 0;
    if (value < 0) return 0;
    if (value > kMaxNewerMonths) return kMaxNewerMonths;
    return static_cast<int8_t>(value);
}

void ApplyOptionRules(ExportSettings& s) {
    if (s.multipleFolders || s.onlyNewer) s.keepServerPhotos = 1;
    if (!s.onlyNewer) s.newerMonths = 0;
}

PhotoFolderVerdict JudgePhotoFolder(const ExportSettings& s) {
    if (Utf8Length(TextOf(s.photoFolder)) >= 4) return PhotoFolderVerdict::kFine;
    return s.searchSubfolders ? PhotoFolderVerdict::kRefused : PhotoFolderVerdict::kAsk;
}

const char* PasswordProblem(std::string_view password, std::string_view repetition) {
    if (Utf8Length(repetition) < 3) return "Za krótkie hasło!";
    if (repetition != password) return "Hasła są różne!";
    return nullptr;
}
