/*
 * Turns the list of upload items into the bytes of the history file and those bytes back into
 * entries. Saving encodes the whole image in memory and hands it to the atomic write; loading
 * reads the file whole, up to a size limit, and decodes it. Both directions share one record
 * layout, so AppendHistoryRecord and DecodeHistory must change together.
 */
#include "export/history.h"

#include <cstring>
#include <new>

#include "base/little_endian.h"
#include "export/upload_item.h"
#include "platform/regular_file.h"
#include "store/data_file.h"

namespace {

// The length takes 2 bytes, the time 8 and the size 4; a record with an 8-byte name is 22 bytes
// long.
constexpr std::size_t kRecordFixedBytes = 14;
// Ten million records of the longest name: far beyond any photo folder.
constexpr std::size_t kMaxHistoryFileBytes = std::size_t(10'000'000) * (kRecordFixedBytes + 255);

bool SafeName(std::string_view name) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and fall below 0x20.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    return true;
}

}  // namespace

std::vector<HistoryEntry> DecodeHistory(std::string_view bytes) {
    std::vector<HistoryEntry> entries;
    if (bytes.size() < 4) return entries;
    uint32_t count = static_cast<uint32_t>(GetLittleEndian(bytes.data(), 4));
    std::size_t pos = 4;
    // Nothing is reserved from the count: a damaged or planted count would make a small file
    // cost memory many times its size. The vector grows with the records that check out.
    for (uint32_t i = 0; i < count; ++i) {
        if (bytes.size() - pos < 2) break;
        std::size_t len = GetLittleEndian(bytes.data() + pos, 2);
        // pos never passes the end, so the subtraction cannot wrap. With 20 bytes left and a
        // 7-byte name, 14 + 7 = 21 is too many and decoding stops.
        if (len > kHistoryNameMax || bytes.size() - pos < kRecordFixedBytes + len) break;
        std::string_view name = bytes.substr(pos + 2, len);
        const char* tail = bytes.data() + pos + 2 + len;
        // Moved on before the name is judged, so that a refused record is stepped over whole.
        pos += kRecordFixedBytes + len;
        if (name.empty() || !SafeName(name)) continue;
        HistoryEntry e;
        // The name fills at most 255 of the 256 bytes, so this zeroing leaves its terminator.
        std::memset(e.name, 0, sizeof e.name);
        std::memcpy(e.name, name.data(), name.size());
        e.modTime = static_cast<int64_t>(GetLittleEndian(tail, 8));
        e.size = static_cast<uint32_t>(GetLittleEndian(tail + 8, 4));
        e.vanished = 0;
        try {
            entries.push_back(e);
        } catch (const std::bad_alloc&) {
            break;  // the records so far; the rest are sent again as new
        }
    }
    return entries;
}

void AppendHistoryRecord(std::string& out, std::string_view name, int64_t modTime, uint32_t size) {
    // Cut so that the length written matches the bytes that follow and passes the decoder's limit.
    name = name.substr(0, kHistoryNameMax);
    PutLittleEndian(out, name.size(), 2);
    out.append(name);
    PutLittleEndian(out, static_cast<uint64_t>(modTime), 8);
    PutLittleEndian(out, size, 4);
}

std::string EncodeHistory(const UploadItem* head) {
    // Four bytes held for the count, which is known only after the walk.
    std::string out(4, '\0');
    uint32_t count = 0;
    for (const UploadItem* item = head; item; item = item->next) {
        AppendHistoryRecord(out,
                            std::string_view(item->name, strnlen(item->name, sizeof item->name)),
                            item->modTime, item->size);
        ++count;
    }
    SetLittleEndian(out.data(), count, 4);
    return out;
}

std::vector<HistoryEntry> LoadHistory() {
    std::optional<std::string> bytes =
        ReadWholeFile(DataFilePath(kHistoryFileName), kMaxHistoryFileBytes);
    if (!bytes) return {};
    return DecodeHistory(*bytes);
}

bool SaveHistory(const UploadItem* head) {
    return WriteFileAtomically(DataFilePath(kHistoryFileName), EncodeHistory(head), DataFileMode());
}

bool HistoryExists() { return RegularFileSize(DataFilePath(kHistoryFileName)).has_value(); }

bool DeleteHistory() { return RemoveFile(DataFilePath(kHistoryFileName)); }
