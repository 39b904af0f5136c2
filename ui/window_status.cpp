#include "ui/window_status.h"

#include <algorithm>

#include "export/export_result.h"
#include "export/status_texts.h"
#include "ui/status_view.h"

namespace {

// The block of the design's copy loop: the bar moves by a float thousandth per byte of each.
constexpr uint64_t kBlock = 1024;

}  // namespace

void WindowStatus::Prepared(int files, uint32_t) {
    // One step more than files: the deletions.
    m_view.SetTotalRange(files + 1);
}

void WindowStatus::Connecting() { m_view.SetStatusText(status_text::Connecting()); }

void WindowStatus::ConnectFailed() { m_view.SetStatusText(status_text::ConnectFailed()); }

void WindowStatus::SetFileRange(int maximum) {
    m_fileRange = maximum;
    m_view.SetFileRange(maximum);
}

void WindowStatus::PhotoStarted(const std::string& name, int number, int total, uint64_t size) {
    m_photoTotal = total;
    m_photosStarted = std::max(m_photosStarted, number);
    m_view.SetStatusText(status_text::SendingPhoto(name, number, total));
    // A photo sent alone has the file bar to itself; with others in flight the bar shows them
    // all (see BytesInFlight).
    if (m_inFlight.empty()) {
        SetFileRange(static_cast<int>(static_cast<uint32_t>(size) / 1000));
        RestartFileBar();
    }
    m_inFlight.push_back({name, number});
}

void WindowStatus::RestartFileBar() {
    m_thousands = 0;
    m_lastSent = 0;
    m_view.SetFilePos(0);
}

void WindowStatus::BytesInFlight(uint64_t sent, uint64_t total, uint64_t) {
    const int range = static_cast<int>(total / 1000);
    if (range != m_fileRange) SetFileRange(range);
    // The bar adds up a thousandth per byte of every 1024-byte block, as a float, whatever
    // stretch of blocks went since the last report; a fall (a file left the flight, or a file
    // starts again) starts the sum afresh.
    if (sent < m_lastSent) m_thousands = 0, m_lastSent = 0;
    while (m_lastSent < sent) {
        const uint64_t block = std::min<uint64_t>(kBlock - m_lastSent % kBlock, sent - m_lastSent);
        m_thousands = static_cast<float>(m_thousands + block * 0.001);
        m_lastSent += block;
    }
    m_view.SetFilePos(static_cast<int>(m_thousands));
}

void WindowStatus::PhotoEnded(const std::string& name, UploadOutcome outcome) {
    auto it = std::find_if(m_inFlight.begin(), m_inFlight.end(),
                           [&](const InFlight& f) { return f.name == name; });
    const bool named = it != m_inFlight.end() && it + 1 == m_inFlight.end();
    if (it != m_inFlight.end()) m_inFlight.erase(it);
    // The bar goes on with the photos still in flight, summed afresh at the next report.
    m_thousands = 0;
    m_lastSent = 0;
    if (outcome != UploadOutcome::kSent) {
        m_view.SetStatusText(status_text::NotSent(name));
    } else if (named && !m_inFlight.empty()) {
        // The line named this photo: it now names the newest one still going.
        const InFlight& newest = m_inFlight.back();
        m_view.SetStatusText(status_text::SendingPhoto(newest.name, newest.number, m_photoTotal));
    }
    m_view.SetTotalPos(++m_photosEnded);
}

void WindowStatus::DeletionStarted(const std::string& name) {
    m_view.SetStatusText(status_text::Deleting(name));
    SetFileRange(10);
    m_view.SetFilePos(0);
}

void WindowStatus::DeletionEnded(const std::string& name, DeletionOutcome outcome) {
    if (outcome == DeletionOutcome::kKept) m_view.SetStatusText(status_text::NotDeleted(name));
    if (outcome != DeletionOutcome::kServerGone) m_view.SetFilePos(10);
}

void WindowStatus::DeletionsDone() {
    m_totalPos = m_photosStarted + 1;
    m_view.SetTotalPos(m_totalPos);
}

void WindowStatus::OffersStarted(const std::string& remote, uint64_t size) {
    m_view.SetStatusText(status_text::Sending(remote));
    SetFileRange(static_cast<int>(static_cast<uint32_t>(size) / 1000));
    RestartFileBar();
}

void WindowStatus::OffersEnded(const std::string& path, bool sent, bool found) {
    if (!found)
        m_view.SetStatusText(status_text::NotFound(path));
    else if (!sent)
        m_view.SetStatusText(status_text::NotSent(path));
    ++m_offersHandled;
    m_view.SetTotalPos(++m_totalPos);
}

void WindowStatus::Finished(const ExportResult& result) {
    if (m_offersHandled > 0 && result.Succeeded()) m_view.SetStatusText(status_text::Done());
    if (result.cancelled) m_view.SetStatusText(status_text::Cancelled());
}
