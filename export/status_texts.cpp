#include "export/status_texts.h"

#include <algorithm>
#include <cstdio>

#include "export/byte_count.h"
#include "export/export_result.h"
#include "export/export_state.h"
#include "export/status_view.h"

namespace status_text {

std::string Connecting() { return " Łączenie z serwerem..."; }
std::string ConnectFailed() { return " Błąd połączenia z serwerem!"; }

std::string SendingPhoto(const std::string& name, int number, int total) {
    char counter[64];
    std::snprintf(counter, sizeof counter, " (Zdjęcie %d z %d)", number, total);
    return " Wysyłanie " + name + counter;
}

std::string Sending(const std::string& name) { return " Wysyłanie " + name; }
std::string NotSent(const std::string& nameOrPath) {
    return " Nie udało się wysłać pliku " + nameOrPath;
}
std::string Deleting(const std::string& name) { return " Usuwanie pliku " + name; }
std::string NotDeleted(const std::string& name) { return " Nie usunięto pliku " + name; }
std::string NotFound(const std::string& path) { return " Nie znaleziono pliku " + path; }
std::string Done() { return " Eksport zakończony pomyślnie"; }
std::string Cancelled() { return " Eksport anulowany przez użytkownika..."; }

std::string Confirmation(int files, uint32_t bytes) {
    char question[256];
    std::snprintf(question, sizeof question, "Do wysłania %d plików (%s)\nCzy kontynuować?", files,
                  FormatByteCount(bytes).c_str());
    return question;
}

}  // namespace status_text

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
    if (m_inFlight.empty()) SetFileRange(static_cast<int>(static_cast<uint32_t>(size) / 1000));
    m_inFlight.push_back({name, number});
}

void WindowStatus::BytesInFlight(uint64_t sent, uint64_t total) {
    const int range = static_cast<int>(total / 1000);
    if (range != m_fileRange) SetFileRange(range);
    // The bar adds up a thousandth per byte of every block, as a float; a fall (a file left
    // the flight, or a file starts again) starts the sum afresh.
    if (sent < m_lastSent || sent == 0)
        m_thousands = static_cast<float>(sent * 0.001);
    else
        m_thousands = static_cast<float>(m_thousands + (sent - m_lastSent) * 0.001);
    m_lastSent = sent;
    m_view.SetFilePos(static_cast<int>(m_thousands));
}

void WindowStatus::PhotoEnded(const std::string& name, UploadOutcome outcome) {
    auto it = std::find_if(m_inFlight.begin(), m_inFlight.end(),
                           [&](const InFlight& f) { return f.name == name; });
    const bool named = it != m_inFlight.end() && it + 1 == m_inFlight.end();
    if (it != m_inFlight.end()) m_inFlight.erase(it);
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
    m_view.SetFilePos(0);
    m_lastSent = 0;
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
    if (m_offersHandled > 0 && (result.errors & (ErrOffersSend | ErrOffersMissing)) == 0)
        m_view.SetStatusText(status_text::Done());
    if (result.cancelled) m_view.SetStatusText(status_text::Cancelled());
}
