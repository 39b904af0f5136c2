#include "cli/progress_line.h"

#include <cmath>
#include <cstdio>

#include "base/utf8.h"
#include "base/visible_text.h"
#include "export/byte_count.h"

namespace {

// A byte count as the confirmation shows it, without its leading space.
std::string Bytes(uint64_t count) {
    std::string text = FormatByteCount(count);
    return text.front() == ' ' ? text.substr(1) : text;
}

}  // namespace

std::string DurationText(uint64_t seconds) {
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(
            text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(seconds / 3600),
            static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(seconds / 60),
                      static_cast<unsigned>(seconds % 60));
    }
    return text;
}

std::string ProgressLineText(const ProgressFigures& f, std::size_t columns) {
    // While the run goes, the file it is at; at its end, what it sent, as the summary counts.
    std::string line =
        f.finished && f.filesSent >= 0
            ? "Wysłano plików: " + std::to_string(f.filesSent) + " z " + std::to_string(f.files) +
                  " | "
            : "Plik " + std::to_string(f.file) + " z " + std::to_string(f.files) + " | ";
    line += Bytes(f.bytesDone) + " z " + Bytes(f.bytesTotal) + " | ";
    if (f.finished) {
        if (f.seconds > 0 && f.bytesDone > 0)
            line += Bytes(static_cast<uint64_t>(static_cast<double>(f.bytesDone) / f.seconds)) +
                    "/s | ";
        line += "czas " + DurationText(static_cast<uint64_t>(std::ceil(f.seconds)));
    } else if (f.seconds >= 0.5 && f.bytesDone > 0) {
        // Less than half a second, or nothing sent yet, says nothing about the rate.
        const double rate = static_cast<double>(f.bytesDone) / f.seconds;
        const uint64_t left = f.bytesTotal > f.bytesDone ? f.bytesTotal - f.bytesDone : 0;
        line += Bytes(static_cast<uint64_t>(rate)) + "/s | pozostało " +
                DurationText(static_cast<uint64_t>(std::ceil(static_cast<double>(left) / rate)));
    } else {
        line += "-- B/s | pozostało --:--";
    }
    if (!f.name.empty()) line += " | " + VisibleText(f.name);
    return std::string(Utf8First(line, columns > 0 ? columns - 1 : 0));
}
