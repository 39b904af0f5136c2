/*
 * Keeps a short list of remote names, most recently used first, and converts it to and from the
 * bytes of its file. The Note functions change only the caller's vector, so a change lasts only
 * once SaveOffersRecords is called with it. Encoding and decoding must agree on field order and
 * widths, and both drop names that SafeName refuses and stop at kOffersRecordMax records.
 */
#include "export/offers_record.h"

#include <algorithm>

#include "base/little_endian.h"
#include "store/data_file.h"

namespace {

constexpr std::string_view kMagic = "OVRO";
constexpr uint8_t kVersion = 1;
constexpr std::size_t kNameMax = 255;
// One record without its name: length 2, size 8, time 8, flag 1, so 19 bytes.
constexpr std::size_t kFixedBytes = 2 + 8 + 8 + 1;
// The largest file the encoder can produce: 7 header bytes plus 16 records of 19 + 255 bytes, 4391
// in all.
constexpr std::size_t kMaxFileBytes = 5 + 2 + kOffersRecordMax * (kFixedBytes + kNameMax);
constexpr uint8_t kSentWhole = 0x01;

// A remote name of ours: one name, no folder, nothing a line or a command could break on.
bool SafeName(std::string_view name) {
    if (name.empty() || name.size() > kNameMax) return false;
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, do not compare as negative and fail
    // the control character test.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    return true;
}

std::vector<OffersRecord>::iterator Find(std::vector<OffersRecord>& records,
                                         const std::string& name) {
    return std::find_if(records.begin(), records.end(),
                        [&](const OffersRecord& r) { return r.name == name; });
}

// `name`'s record, moved to the front (made when missing); the list stays bounded.
OffersRecord& Front(std::vector<OffersRecord>& records, const std::string& name) {
    auto found = Find(records, name);
    OffersRecord record;
    if (found != records.end()) {
        // Copied out before the erase, which invalidates the iterator.
        record = *found;
        records.erase(found);
    } else {
        record.name = name;
    }
    records.insert(records.begin(), record);
    // Drops the record at the back, the one used longest ago. The reference returned below holds
    // only until the vector next changes.
    if (records.size() > kOffersRecordMax) records.resize(kOffersRecordMax);
    return records.front();
}

}  // namespace

std::vector<OffersRecord> DecodeOffersRecords(std::string_view bytes) {
    std::vector<OffersRecord> records;
    // The length test comes first: the header takes 7 bytes, and the version and count are read
    // from it.
    if (bytes.size() < 7 || bytes.substr(0, 4) != kMagic ||
        static_cast<uint8_t>(bytes[4]) != kVersion)
        return records;
    const std::size_t count = GetLittleEndian(bytes.data() + 5, 2);
    std::size_t pos = 7;
    for (std::size_t i = 0; i < count && records.size() < kOffersRecordMax; ++i) {
        // pos never passes the end, so this unsigned subtraction cannot wrap.
        if (bytes.size() - pos < 2) break;
        const std::size_t len = GetLittleEndian(bytes.data() + pos, 2);
        if (len > kNameMax || bytes.size() - pos < kFixedBytes + len) break;
        const std::string_view name = bytes.substr(pos + 2, len);
        const char* tail = bytes.data() + pos + 2 + len;
        // Moves on before the name is judged, so a refused name costs only its own record; a
        // 10-byte name advances pos by 29.
        pos += kFixedBytes + len;
        if (!SafeName(name)) continue;
        OffersRecord r;
        r.name = std::string(name);
        const bool whole = (static_cast<uint8_t>(tail[16]) & kSentWhole) != 0;
        // Without the flag, size and time stay 0 whatever the bytes hold.
        if (whole) {
            r.size = GetLittleEndian(tail, 8);
            r.sentAt = static_cast<int64_t>(GetLittleEndian(tail + 8, 8));
        }
        records.push_back(std::move(r));
    }
    return records;
}

std::string EncodeOffersRecords(const std::vector<OffersRecord>& records) {
    std::string out(kMagic);
    out.push_back(static_cast<char>(kVersion));
    const std::size_t at = out.size();
    // Room for the count, filled in after the loop because skipped records must not be counted.
    out.append(2, '\0');
    std::size_t count = 0;
    for (const OffersRecord& r : records) {
        if (!SafeName(r.name) || count == kOffersRecordMax) continue;
        PutLittleEndian(out, r.name.size(), 2);
        out.append(r.name);
        PutLittleEndian(out, r.size, 8);
        PutLittleEndian(out, static_cast<uint64_t>(r.sentAt), 8);
        out.push_back(static_cast<char>(r.sentAt != 0 ? kSentWhole : 0));
        ++count;
    }
    SetLittleEndian(out.data() + at, count, 2);
    return out;
}

std::vector<OffersRecord> LoadOffersRecords() {
    const std::optional<std::string> bytes =
        ReadWholeFile(DataFilePath(kOffersRecordFileName), kMaxFileBytes);
    return bytes ? DecodeOffersRecords(*bytes) : std::vector<OffersRecord>{};
}

bool SaveOffersRecords(const std::vector<OffersRecord>& records) {
    return WriteFileAtomically(DataFilePath(kOffersRecordFileName), EncodeOffersRecords(records),
                               DataFileMode());
}

std::optional<uint64_t> LastSentSize(const std::vector<OffersRecord>& records,
                                     const std::string& name) {
    for (const OffersRecord& r : records)
        if (r.name == name) return r.sentAt != 0 ? std::optional<uint64_t>(r.size) : std::nullopt;
    return std::nullopt;
}

void NoteOffersTried(std::vector<OffersRecord>& records, const std::string& name) {
    Front(records, name);
}

void NoteOffersSent(std::vector<OffersRecord>& records, const std::string& name, uint64_t size,
                    int64_t when) {
    OffersRecord& r = Front(records, name);
    r.size = size;
    // A time of 0 would read as never sent whole, so it is stored as 1.
    r.sentAt = when != 0 ? when : 1;
}
