/*
 * Lets one copy of the program at a time hold the data folder, by polling a lock file until a
 * deadline; the returned object owns the FileLock.
 */
#include "store/data_lock.h"

#include <chrono>
#include <thread>

#include "platform/lock_file.h"
#include "store/data_file.h"

std::unique_ptr<DataFolderLock> DataFolderLock::Acquire(int waitMs, std::string* problem) {
    std::string whatIsWrong;
    std::unique_ptr<FileLock> file =
        FileLock::Open(DataFilePath(kLockFileName), DataFileMode(), whatIsWrong);
    if (problem) *problem = whatIsWrong;
    if (!file) return nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (file->TryLock())
            return std::unique_ptr<DataFolderLock>(new DataFolderLock(std::move(file)));
        // Tested after a try, so a wait of 0 still makes one attempt.
        if (std::chrono::steady_clock::now() >= deadline) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

DataFolderLock::DataFolderLock(std::unique_ptr<FileLock> file) : m_file(std::move(file)) {}

// Defined here because the header only forward-declares FileLock, which unique_ptr needs complete
// to delete.
DataFolderLock::~DataFolderLock() = default;

bool DataFolderBusy() {
    std::string problem;
    return !DataFolderLock::Acquire(0, &problem) && problem.empty();
}
