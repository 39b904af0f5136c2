/*
 * Numbers each photo as it starts and files it by outcome as sent, refused or cut off. The result,
 * error bits, status and watch are references to the caller's objects, which must outlive the
 * books.
 */
#include "export/photo_books.h"

#include "export/export_result.h"
#include "export/export_state.h"
#include "export/export_status.h"
#include "export/upload_item.h"

void PhotoBooks::Started(const UploadItem& item) {
    // try_emplace leaves an existing number alone: photo 3 started again is still 3, and m_started
    // does not grow.
    auto [it, added] = m_numbers.try_emplace(&item, m_started + 1);
    if (added) ++m_started;
    m_status.PhotoStarted(item.name, it->second, m_total, item.size);
}

bool PhotoBooks::Ended(UploadItem& item, UploadOutcome outcome, const std::string& failure) {
    m_status.PhotoEnded(item.name, outcome);
    if (!failure.empty() && outcome != UploadOutcome::kCancelled)
        m_result.facts.push_back(std::string("nie wysłano zdjęcia ") + item.name + ": " + failure);
    switch (outcome) {
        case UploadOutcome::kSent:
            m_result.photosSent.push_back(item.name);
            m_result.bytesSent += item.size;
            break;
        case UploadOutcome::kLocalFailure:
        case UploadOutcome::kRefused:
            m_result.photosRefused.push_back(item.name);
            break;
        case UploadOutcome::kNetworkFailure:
        case UploadOutcome::kTimedOut:
        case UploadOutcome::kCancelled:
            m_result.photosCutOff.push_back(item.name);
            break;
    }
    if (outcome == UploadOutcome::kSent) m_watch.GotThrough();
    if (outcome != UploadOutcome::kSent) {
        item.modTime = 0;  // a later run sends it
        m_errors |= ErrPhotoSend;
    }
    // A true from Note is returned as false, after the photo is fully booked.
    return !m_watch.Note(outcome);
}

// A cancel passes failed as false: the photo is still listed as cut off, but no error bit is set.
void PhotoBooks::NotTried(UploadItem& item, bool failed) {
    item.modTime = 0;  // a later run sends it
    m_result.photosCutOff.push_back(item.name);
    if (failed) m_errors |= ErrPhotoSend;
}
