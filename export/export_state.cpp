#include "export/export_state.h"

std::atomic<int> CancelRequested{0};
std::atomic<uint32_t> ExportErrors{0};
std::atomic<int32_t> PendingFileCount{0};
std::atomic<uint32_t> PendingByteCount{0};
std::atomic<int64_t> PhotoCutoffTime{0};
