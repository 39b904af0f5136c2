/*
 * Judges an offers file by its extension and content, and words the warnings about a file that
 * shrank. CheckOffersFile settles unreadable and empty files first, then passes XML to expat in
 * blocks and zip archives to libzip through a callback over the program's own file class. Each
 * checker returns a Polish phrase for the problem, or an empty string when it found none, and the
 * verdict's fitness follows from that string alone.
 */
#include "export/offers_check.h"

#include <expat.h>
#include <zip.h>

#include <array>
#include <memory>
#include <string_view>

#include "base/ascii.h"
#include "base/utf8_path.h"
#include "base/visible_text.h"
#include "export/byte_count.h"
#include "platform/regular_file.h"

namespace {

enum class Kind { kXml, kZip, kPlain };

// Only the last extension counts, in any ASCII case: "OFERTY.XML" is checked as XML, while
// "oferty.xml.bak" is plain.
Kind ClaimedKind(const std::string& path) {
    const std::string ext = AsciiLower(Utf8FromPath(PathFromUtf8(path).extension()));
    if (ext == ".xml") return Kind::kXml;
    if (ext == ".zip") return Kind::kZip;
    return Kind::kPlain;
}

struct ParserFree {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

// Well-formed to the end: the parser is told where the file ends, so an element left open or a
// document cut inside a tag is an error, not a wait for more.
std::string XmlProblem(const std::string& path) {
    RegularFile file;
    if (!file.Open(path)) return "nie da się go odczytać";
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser) return "zabrakło pamięci do sprawdzenia pliku";
    std::array<char, 64 * 1024> block;
    for (;;) {
        const int64_t n = file.Read(block.data(), block.size());
        if (n < 0) return "nie da się go odczytać do końca";
        // The end is known only from an empty read, so the last call passes no bytes, just the
        // final flag. With full reads, a file of 100,000 bytes goes as 65,536, then 34,464, then
        // 0.
        const bool last = n == 0;
        if (XML_Parse(parser.get(), block.data(), static_cast<int>(n), last) == XML_STATUS_ERROR) {
            const XML_Error code = XML_GetErrorCode(parser.get());
            const std::string where =
                "wiersz " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", kolumna " +
                std::to_string(XML_GetCurrentColumnNumber(parser.get()));
            switch (code) {
                // These errors mean that the input ran out. Expat also reports
                // XML_ERROR_NO_ELEMENTS when the text ends with an element still open, so a
                // missing closing tag at the end is told as a cut-off file.
                case XML_ERROR_NO_ELEMENTS:
                case XML_ERROR_UNCLOSED_TOKEN:
                case XML_ERROR_PARTIAL_CHAR:
                case XML_ERROR_UNCLOSED_CDATA_SECTION:
                    return "plik XML urywa się przed końcem (" + where + ")";
                case XML_ERROR_INVALID_TOKEN:
                    return "plik XML jest uszkodzony: niedozwolony znak (" + where + ")";
                case XML_ERROR_TAG_MISMATCH:
                    return "plik XML jest uszkodzony: znacznik zamyka inny element, niż został "
                           "otwarty (" +
                           where + ")";
                default:
                    return std::string("plik XML jest uszkodzony: ") + XML_ErrorString(code) +
                           " (" + where + ")";
            }
        }
        if (last) return {};
    }
}

// The archive read through our own file, so that its name is opened as every other (UTF-8 on
// every system, a FIFO never waited for) and never by the library.
struct ZipInput {
    RegularFile file;
    // Where the next read starts; kept here for the tell and relative seek commands. It changes
    // only after a seek or read that worked, so it stays in step with the file.
    uint64_t position = 0;
    bool MoveTo(uint64_t at) {
        if (!file.Seek(at)) return false;
        position = at;
        return true;
    }
};

// libzip calls this for each operation on the archive, with `state` the ZipInput given to
// zip_source_function_create. What `data` points to depends on the command. A failure is -1, after
// which libzip asks for the reason with ZIP_SOURCE_ERROR.
zip_int64_t ReadSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* in = static_cast<ZipInput*>(state);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            return in->MoveTo(0) ? 0 : -1;
        case ZIP_SOURCE_READ: {
            const int64_t n =
                in->file.Read(static_cast<char*>(data), static_cast<std::size_t>(length));
            if (n > 0) in->position += static_cast<uint64_t>(n);
            return n;
        }
        // Nothing to release: the ZipInput belongs to ZipProblem, which outlives the source.
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = in->file.Size();
            // libzip uses only the fields flagged as valid, so the size counts only with this bit
            // set.
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(*st);
        }
        case ZIP_SOURCE_SEEK: {
            // Resolves an offset from the start, the current position or the end against the
            // file's size; a target outside the file comes back negative and fails the seek.
            const zip_int64_t at = zip_source_seek_compute_offset(in->position, in->file.Size(),
                                                                  data, length, nullptr);
            return at >= 0 && in->MoveTo(static_cast<uint64_t>(at)) ? 0 : -1;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(in->position);
        case ZIP_SOURCE_ERROR: {
            auto* codes = static_cast<int*>(data);
            // Every failed open, read or seek here is reported as a read error with no system
            // code, which ZipProblem words as a file that cannot be read to its end.
            codes[0] = ZIP_ER_READ;
            codes[1] = 0;
            return 2 * sizeof(int);
        }
        case ZIP_SOURCE_SUPPORTS:
            // The list ends at -1. It names no writing command, which is enough for an archive
            // opened with ZIP_RDONLY.
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, -1);
        default:
            return -1;
    }
}

struct ZipDiscard {
    // Closes the archive without writing anything back and releases the source it took over.
    void operator()(zip_t* z) const { zip_discard(z); }
};

std::string ZipProblem(const std::string& path) {
    // Declared before `archive` so that it is destroyed after it: closing the archive still calls
    // ReadSource with this address.
    ZipInput in;
    if (!in.file.Open(path)) return "nie da się go odczytać";
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(ReadSource, &in, &error);
    if (!source) {
        zip_error_fini(&error);
        return "zabrakło pamięci do sprawdzenia pliku";
    }
    std::unique_ptr<zip_t, ZipDiscard> archive(
        zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        // A failed opening leaves the source with the caller; after a successful one the archive
        // owns it, and freeing it here too would be a double free.
        zip_source_free(source);
        // Taken before zip_error_fini, which ends the use of `error`.
        const int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        switch (code) {
            case ZIP_ER_NOZIP:
                return "to nie jest archiwum zip albo urywa się przed końcem "
                       "(brak spisu zawartości)";
            case ZIP_ER_INCONS:
                return "archiwum zip jest uszkodzone (spis zawartości nie zgadza się z plikiem)";
            case ZIP_ER_READ:
            case ZIP_ER_SEEK:
                return "nie da się go odczytać do końca";
            default:
                return "archiwum zip jest uszkodzone";
        }
    }
    zip_error_fini(&error);
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    if (entries <= 0) return "archiwum zip nie zawiera żadnego pliku";
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0)
            return "archiwum zip jest uszkodzone (nie da się odczytać spisu zawartości)";
    }
    return {};
}

}  // namespace

OffersVerdict CheckOffersFile(const std::string& path) {
    OffersVerdict v;
    const std::optional<uint64_t> size = RegularFileSize(path);
    if (!size) {
        v.problem = "nie da się go odczytać";
        return v;
    }
    // Set before the content is checked, so that a verdict on a broken file still carries its
    // size.
    v.size = *size;
    if (*size == 0) {
        v.problem = "plik jest pusty (0 B)";
        return v;
    }
    switch (ClaimedKind(path)) {
        case Kind::kXml:
            v.problem = XmlProblem(path);
            break;
        case Kind::kZip:
            v.problem = ZipProblem(path);
            break;
        case Kind::kPlain:
            break;
    }
    // A checker that returned an empty string for a failure would pass the file as fit.
    v.fit = v.problem.empty();
    return v;
}

bool IsSuddenShrink(uint64_t size, uint64_t lastSent) {
    // The first test also keeps the subtraction from wrapping. After 100,000 bytes, 19,999 is a
    // sudden shrink and 20,000 is not. After 12,000, a file of 2,000 is below the fifth (2,400)
    // but only 10,000 bytes smaller, under the margin of 10,240, so it passes. With `lastSent` 0
    // the answer is always false.
    return size < lastSent / 5 && lastSent - size >= kShrinkMargin;
}

namespace {

std::string Bytes(uint64_t n) {
    std::string text = FormatByteCount(n);
    // Leading spaces would leave a gap in the middle of a sentence.
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

}  // namespace

std::string OffersShrinkQuestion(const std::string& name, uint64_t size, uint64_t lastSent) {
    // A question is shown as it stands, in the window and on the terminal: the name escaped.
    return "Plik z ofertami " + VisibleText(name) + " ma tylko " + Bytes(size) +
           ", a ostatnio wysłany plik o tej nazwie miał " + Bytes(lastSent) +
           ".\nMoże być niepełny (na przykład program, który go zapisał, przerwał pracę).\n"
           "Czy mimo to wysłać go na serwer w miejsce poprzedniego?";
}

std::string OffersShrinkFact(const std::string& path, uint64_t size, uint64_t lastSent) {
    return "wstrzymano wysłanie pliku z ofertami " + path + ": ma tylko " + Bytes(size) +
           ", a ostatnio wysłany plik o tej nazwie miał " + Bytes(lastSent) +
           "; na serwerze został poprzedni plik";
}
