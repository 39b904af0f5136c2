// Offers files as an agency's management program writes them, built here byte by byte from the
// formats' descriptions: well-formed XML of a chosen size, and zip archives of stored entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/little_endian.h"

// Well-formed XML of exactly `size` bytes (at least 18).
inline std::string XmlOfSize(std::size_t size) {
    const std::string head = "<oferty>", tail = "</oferty>\n";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

inline uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

struct ZipEntry {
    std::string name;
    std::string data;
};

// Local headers with the data, the central directory, its end record.
inline std::string StoredZip(const std::vector<ZipEntry>& entries) {
    std::string out, directory;
    for (const ZipEntry& e : entries) {
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t crc = Crc32(e.data);
        auto common = [&](std::string& s) {
            PutLittleEndian(s, 20, 2);    // version needed
            PutLittleEndian(s, 0, 2);     // flags
            PutLittleEndian(s, 0, 2);     // stored
            PutLittleEndian(s, 0, 2);     // time
            PutLittleEndian(s, 0x21, 2);  // date: 1980-01-01
            PutLittleEndian(s, crc, 4);
            PutLittleEndian(s, e.data.size(), 4);
            PutLittleEndian(s, e.data.size(), 4);
            PutLittleEndian(s, e.name.size(), 2);
            PutLittleEndian(s, 0, 2);  // extra
        };
        PutLittleEndian(out, 0x04034b50, 4);
        common(out);
        out += e.name + e.data;
        PutLittleEndian(directory, 0x02014b50, 4);
        PutLittleEndian(directory, 20, 2);  // made by
        common(directory);
        PutLittleEndian(directory, 0, 2);  // comment
        PutLittleEndian(directory, 0, 2);  // disk
        PutLittleEndian(directory, 0, 2);  // internal attributes
        PutLittleEndian(directory, 0, 4);  // external attributes
        PutLittleEndian(directory, offset, 4);
        directory += e.name;
    }
    const uint32_t at = static_cast<uint32_t>(out.size());
    out += directory;
    PutLittleEndian(out, 0x06054b50, 4);
    PutLittleEndian(out, 0, 2);
    PutLittleEndian(out, 0, 2);
    PutLittleEndian(out, entries.size(), 2);
    PutLittleEndian(out, entries.size(), 2);
    PutLittleEndian(out, directory.size(), 4);
    PutLittleEndian(out, at, 4);
    PutLittleEndian(out, 0, 2);
    return out;
}

// The same archive cut before its list of contents, as a full disk or a crash leaves it.
inline std::string ZipWithoutDirectory(const std::vector<ZipEntry>& entries) {
    const std::string whole = StoredZip(entries);
    return whole.substr(0, whole.find(std::string("PK\x01\x02", 4)));
}
