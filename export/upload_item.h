// One photo found by the scan, in a singly linked list owned by the export run.
#pragma once

#include <cstdint>
#include <string>

struct UploadItem {
    char name[256] = {};       // bare file name as listed (case kept), at most 255 bytes
    std::string path;          // folder, separator and name: the local file to read
    int64_t modTime = 0;       // seconds since 1970 UTC; -1 when none is recorded
    uint32_t size = 0;         // low 32 bits of the file size
    uint32_t needsUpload = 0;  // 1 when the photo is new or changed
    uint32_t onServer = 0;     // 1 when a record says an earlier version was sent
    UploadItem* next = nullptr;
};

// Owns a list of UploadItem. New items go in front; the list is freed without recursion, so
// a list of any length is safe to drop.
class UploadList {
  public:
    UploadList() = default;
    ~UploadList() { Clear(); }
    UploadList(const UploadList&) = delete;
    UploadList& operator=(const UploadList&) = delete;

    UploadItem* Head() const { return m_head; }
    // Links `item` in front and takes ownership of it.
    void PushFront(UploadItem* item) {
        item->next = m_head;
        m_head = item;
    }
    void Clear() {
        while (m_head) {
            UploadItem* next = m_head->next;
            delete m_head;
            m_head = next;
        }
    }

  private:
    UploadItem* m_head = nullptr;
};
