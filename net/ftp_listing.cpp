/*
 * Turns the text of an FTP folder listing into entries: a name, a file-or-folder mark and, where
 * the server gave one, a size. ParseListing cuts the text into lines and hands each to the reader
 * for the form asked for; the line readers share a few small text helpers and keep no state from
 * one line to the next. A reader answers with nothing as soon as a field does not fit, and
 * ParseListing then gives up the whole listing rather than skip the line. Fields are views into
 * the caller's text while a line is read, but each entry holds its own copy of the name.
 */
#include "net/ftp_listing.h"

#include <array>
#include <cctype>
#include <string>

#include "base/ascii.h"

namespace inet_impl {
namespace {

// Empty text is no number, so callers need not test for a missing part.
bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<uint64_t> Number(std::string_view text) {
    // Nineteen digits reach at most 9999999999999999999, below the 64-bit limit of
    // 18446744073709551615, so the sum below cannot wrap. Longer text is refused even where its
    // value would fit.
    if (!AllDigits(text) || text.size() > 19) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) value = value * 10 + static_cast<uint64_t>(c - '0');
    return value;
}

// A blank-separated field of `line` with where it begins.
struct Field {
    std::string_view text;
    std::size_t at;
};

// Splits off at most `most` fields and leaves the rest of the line alone. A run of blanks is one
// separator: "a  b" gives "a" at 0 and "b" at 3. The offsets let a caller return to the line for a
// name that holds blanks itself.
std::vector<Field> Fields(std::string_view line, std::size_t most) {
    std::vector<Field> fields;
    std::size_t at = 0;
    while (fields.size() < most) {
        while (at < line.size() && line[at] == ' ') ++at;
        if (at >= line.size()) break;
        std::size_t end = line.find(' ', at);
        if (end == std::string_view::npos) end = line.size();
        fields.push_back({line.substr(at, end - at), at});
        at = end;
    }
    return fields;
}

bool IsMonth(std::string_view text) {
    static const std::array<const char*, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    if (text.size() != 3) return false;
    for (const char* m : kMonths)
        if (AsciiEqualIgnoringCase(text, m)) return true;
    return false;
}

// "18:00" or "2026".
bool IsTimeOrYear(std::string_view text) {
    // Only the shape is checked, not the range of hours and minutes.
    if (text.size() == 5 && text[2] == ':')
        return AllDigits(text.substr(0, 2)) && AllDigits(text.substr(3));
    return text.size() == 4 && AllDigits(text);
}

std::optional<FtpFileInfo> ParseUnixLine(std::string_view line) {
    // kind+rights, links, owner, [group], size, month, day, time or year, name.
    if (line.size() < 10 || std::string_view("-dlbcps").find(line[0]) == std::string_view::npos)
        return std::nullopt;
    const std::vector<Field> f = Fields(line, 9);
    // The group column may be absent, so the date is searched for, not counted to: in "-rw-r--r--
    // 1 ftp ftp 123 Dec 17 18:00 a.jpg" the month is field 5, without the group field 4. A group
    // named "may" does no harm: "123" passes as a day, but "Dec" is no time, and the search goes
    // on.
    for (std::size_t month = 3; month + 2 < f.size(); ++month) {
        if (!IsMonth(f[month].text) || !AllDigits(f[month + 1].text) ||
            !IsTimeOrYear(f[month + 2].text))
            continue;
        const std::optional<uint64_t> size = Number(f[month - 1].text);
        if (!size) return std::nullopt;
        // The name is everything after the time, blanks and all, but the one blank before it.
        const std::size_t after = f[month + 2].at + f[month + 2].text.size() + 1;
        if (after >= line.size()) return std::nullopt;
        FtpFileInfo info;
        info.name = std::string(line.substr(after));
        // A link reads "name -> target" and only the name is kept; without an arrow, find gives
        // npos and the whole text stays.
        if (line[0] == 'l') info.name = info.name.substr(0, info.name.find(" -> "));
        info.isFile = line[0] == '-';
        info.sizeKnown = true;
        info.size = *size;
        return info;
    }
    return std::nullopt;
}

// "12-17-26" or "12-17-2026"; "06:00PM" or "18:00".
bool IsWindowsDate(std::string_view t) {
    // The length test comes first, as it makes the fixed positions valid; from position 6 on, two
    // or four digits of year remain.
    return (t.size() == 8 || t.size() == 10) && t[2] == '-' && t[5] == '-' &&
           AllDigits(t.substr(0, 2)) && AllDigits(t.substr(3, 2)) && AllDigits(t.substr(6));
}
bool IsWindowsTime(std::string_view t) {
    if (t.size() == 7 && (AsciiLower(t.substr(5)) == "am" || AsciiLower(t.substr(5)) == "pm"))
        t = t.substr(0, 5);
    return t.size() == 5 && t[2] == ':' && AllDigits(t.substr(0, 2)) && AllDigits(t.substr(3));
}

std::optional<FtpFileInfo> ParseWindowsLine(std::string_view line) {
    // Three fields only: the name is taken from the line itself, so blanks inside it survive.
    const std::vector<Field> f = Fields(line, 3);
    if (f.size() < 3 || !IsWindowsDate(f[0].text) || !IsWindowsTime(f[1].text)) return std::nullopt;
    std::size_t at = f[2].at + f[2].text.size();
    while (at < line.size() && line[at] == ' ') ++at;
    if (at >= line.size()) return std::nullopt;
    FtpFileInfo info;
    info.name = std::string(line.substr(at));
    if (f[2].text == "<DIR>") {
        info.isFile = false;
        return info;
    }
    const std::optional<uint64_t> size = Number(f[2].text);
    if (!size) return std::nullopt;
    info.sizeKnown = true;
    info.size = *size;
    return info;
}

std::string_view TrimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

}  // namespace

// The first blank ends the facts, and everything after it is the name, further blanks included.
std::optional<FtpFileInfo> ParseMlsdLine(std::string_view line) {
    line = TrimLineEnd(line);
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank + 1 >= line.size()) return std::nullopt;
    FtpFileInfo info;
    info.name = std::string(line.substr(blank + 1));
    bool typed = false;
    for (std::string_view facts = line.substr(0, blank); !facts.empty();) {
        const std::size_t end = facts.find(';');
        const std::string_view fact = facts.substr(0, end);
        facts = end == std::string_view::npos ? std::string_view() : facts.substr(end + 1);
        const std::size_t eq = fact.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string key = AsciiLower(fact.substr(0, eq));
        const std::string_view value = fact.substr(eq + 1);
        if (key == "type") {
            typed = true;
            info.isFile = AsciiLower(value) == "file";
        } else if (key == "size") {
            const std::optional<uint64_t> size = Number(value);
            // An unreadable size rejects the entry instead of passing it on as one of unknown
            // size.
            if (!size) return std::nullopt;
            info.sizeKnown = true;
            info.size = *size;
        }
    }
    // Without a type fact there is no telling a file from a folder.
    if (!typed) return std::nullopt;
    return info;
}

bool IsListPreamble(std::string_view line) {
    line = TrimLineEnd(line);
    return line.empty() || (line.size() > 6 && AsciiLower(line.substr(0, 6)) == "total " &&
                            AllDigits(line.substr(6)));
}

std::optional<FtpFileInfo> ParseListLine(std::string_view line) {
    line = TrimLineEnd(line);
    // The order cannot confuse the two: a Windows line starts with a digit, which is none of the
    // Unix kind letters.
    if (std::optional<FtpFileInfo> entry = ParseUnixLine(line)) return entry;
    return ParseWindowsLine(line);
}

// Empty text is a success with no entries. After a false return `files` still holds the entries
// read before the bad line.
bool ParseListing(FtpListForm form, std::string_view text, std::vector<FtpFileInfo>& files) {
    files.clear();
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line =
            TrimLineEnd(text.substr(0, end == std::string_view::npos ? text.size() : end + 1));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty()) continue;
        std::optional<FtpFileInfo> info;
        switch (form) {
            case FtpListForm::kMlsd:
                info = ParseMlsdLine(line);
                break;
            case FtpListForm::kList:
                if (IsListPreamble(line)) continue;
                info = ParseListLine(line);
                break;
            case FtpListForm::kNames: {
                // Some servers name the folder too ("./a.jpg"): the bare name is what counts.
                const std::size_t slash = line.find_last_of('/');
                // NLST tells neither kind nor size, so each name is put down as a file of unknown
                // size.
                info = FtpFileInfo{
                    std::string(line.substr(slash == std::string_view::npos ? 0 : slash + 1)), true,
                    false, 0};
                break;
            }
        }
        if (!info) return false;
        files.push_back(std::move(*info));
    }
    return true;
}

}  // namespace inet_impl
