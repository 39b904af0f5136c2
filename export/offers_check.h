// Whether an offers file is fit to replace the portal's copy, judged by what it claims to be:
// the agency's management program may have crashed half-way, filled a disk or exported an empty
// database, and a broken file sent would take the agency's offers off the portal.
//
// Every offers file must hold something; an XML file must be well-formed to its very end (read
// as a stream, so a file of any size costs little memory); a zip archive must open, its central
// directory read and every entry listed, and hold at least one file. Text and CSV files have no
// structure to check beyond their size.
#pragma once

#include <cstdint>
#include <string>

struct OffersVerdict {
    bool fit = false;
    std::string problem;  // why not, in Polish ("plik jest pusty"); empty when fit
    uint64_t size = 0;    // the size checked
};

// Reads the whole file at `path` (UTF-8).
OffersVerdict CheckOffersFile(const std::string& path);

// A sudden shrink: `size` below a fifth of `lastSent` and at least kShrinkMargin bytes less.
inline constexpr uint64_t kShrinkMargin = 10 * 1024;
bool IsSuddenShrink(uint64_t size, uint64_t lastSent);

// The question before sending such a file in place of the portal's copy (`name` the remote
// name, both sizes in bytes).
std::string OffersShrinkQuestion(const std::string& name, uint64_t size, uint64_t lastSent);
// The same, as a fact of a run that held the file back.
std::string OffersShrinkFact(const std::string& path, uint64_t size, uint64_t lastSent);
