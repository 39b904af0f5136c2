/*
 * Checks and normalises what was typed into the export settings. The functions share no state:
 * ParseNewerMonths yields a number in range, ApplyOptionRules edits the record in place, and the
 * others return a verdict or a Polish message for the caller to show. A null pointer or an empty
 * string means the value passed.
 */
#include "settings/settings_rules.h"

#include <charconv>

#include "base/plural.h"
#include "base/server_address.h"
#include "base/utf8.h"
#include "settings/text_field.h"

int8_t ParseNewerMonths(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    long long value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // On overflow from_chars leaves `value` at 0, so the sign is read from the text: twenty nines
    // give 127, or 0 with a minus in front.
    if (ec == std::errc::result_out_of_range) return text.starts_with('-') ? 0 : kMaxNewerMonths;
    if (ec != std::errc() || ptr != end) return 0;
    if (value < 0) return 0;
    if (value > kMaxNewerMonths) return kMaxNewerMonths;
    return static_cast<int8_t>(value);
}

void ApplyOptionRules(ExportSettings& s) {
    // The flag is set here but not cleared, so turning both options off leaves it on.
    if (s.multipleFolders || s.onlyNewer) s.keepServerPhotos = 1;
    if (!s.onlyNewer) s.newerMonths = 0;
}

PhotoFolderVerdict JudgePhotoFolder(const ExportSettings& s) {
    // "C:\" has 3 characters and fails, while "C:\a" has 4 and passes.
    if (Utf8Length(TextOf(s.photoFolder)) >= 4) return PhotoFolderVerdict::kFine;
    return s.searchSubfolders ? PhotoFolderVerdict::kRefused : PhotoFolderVerdict::kAsk;
}

namespace {

bool HasControlCharacter(std::string_view text) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative; without the cast Polish letters
    // would count as control characters.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

}  // namespace

const char* PasswordProblem(std::string_view password, std::string_view repetition) {
    // Measuring the repetition is enough, because the next check makes the password equal to it.
    if (Utf8Length(repetition) < 3) return "Za krótkie hasło!";
    if (repetition != password) return "Hasła są różne!";
    if (HasControlCharacter(password))
        return "Hasło zawiera znak sterujący (np. tabulator albo znak końca wiersza)!";
    return nullptr;
}

const char* LoginProblem(std::string_view login) {
    if (login.empty()) return "Podaj login!";
    if (HasControlCharacter(login))
        return "Login zawiera znak sterujący (np. tabulator albo znak końca wiersza)!";
    return nullptr;
}

std::string ServerProblem(std::string_view server) {
    if (ParseServerAddress(server)) return {};
    // Never shown raw: a control character could move the cursor or end the line.
    if (HasControlCharacter(server))
        return "adres serwera zawiera znak sterujący (np. tabulator albo znak końca wiersza)";
    return "„" + std::string(server) +
           "” nie jest adresem serwera (podaj NAZWA, NAZWA:PORT z portem od 1 do 65535 albo "
           "[IPv6]:PORT)";
}

std::string TooLongProblem(std::string_view text, FieldName field) {
    struct Rule {
        const char* name;
        const char* tooLong;
        std::size_t limit;
    };
    static constexpr Rule kRules[] = {
        {"katalog ze zdjęciami", "za długi", kPhotoFolderReadLimit},
        {"adres serwera", "za długi", kServerReadLimit},
        {"login", "za długi", kAccountReadLimit},
        {"hasło", "za długie", kAccountReadLimit},
    };
    // The enumerator is the row index, so kRules must keep the order of FieldName.
    const Rule& rule = kRules[static_cast<int>(field)];
    if (text.size() <= rule.limit) return {};
    return std::string(rule.name) + " jest " + rule.tooLong + " (najwyżej " +
           Counted(rule.limit, "bajt", "bajty", "bajtów") + ")";
}
