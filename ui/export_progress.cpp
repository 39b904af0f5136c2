/*
 * Keeps the worker's latest progress values until the window's thread takes them as one snapshot.
 * The text crosses under the mutex and the numbers as separate relaxed atomics, so a snapshot can
 * mix numbers from neighbouring moments.
 */
#include "ui/export_progress.h"

#include <utility>

void ExportProgress::SetStatusText(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_statusMutex);
    m_status = text;
    m_statusChanged = true;
}

void ExportProgress::SetTotalPos(int position) {
    m_totalPos.store(position, std::memory_order_relaxed);
    m_fileDone.store(true, std::memory_order_relaxed);
}

void ExportProgress::SetFileRange(int maximum) {
    m_fileDone.store(false, std::memory_order_relaxed);
    m_fileMax.store(maximum, std::memory_order_relaxed);
}

ExportProgress::Snapshot ExportProgress::Take() {
    Snapshot s;
    {
        std::lock_guard<std::mutex> lock(m_statusMutex);
        // Read and cleared under the same lock as the text, so of several texts set between two
        // calls just the last arrives, and once.
        s.statusChanged = std::exchange(m_statusChanged, false);
        if (s.statusChanged) s.status = m_status;
    }
    s.totalMax = m_totalMax.load(std::memory_order_relaxed);
    s.totalPos = m_totalPos.load(std::memory_order_relaxed);
    s.fileMax = m_fileMax.load(std::memory_order_relaxed);
    s.filePos = m_filePos.load(std::memory_order_relaxed);
    if (s.fileMax <= 0) {
        s.fileMax = 1;
        s.filePos = m_fileDone.load(std::memory_order_relaxed) ? 1 : 0;
    }
    return s;
}
