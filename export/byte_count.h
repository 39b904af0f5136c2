// A byte count as the short text of the confirmation question: scaled to B, KB, MB or GB by
// powers of 1024, the integer part in groups of three digits each preceded by a space, and at
// most one decimal digit, cut rather than rounded. 0 gives "0 B"; every other count begins
// with a space (" 1 024 B", " 1.5 KB", " 1 149.7 GB").
#pragma once

#include <cstdint>
#include <string>

std::string FormatByteCount(uint64_t count);
