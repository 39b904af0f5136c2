/*
 * Keeps the data folder and its shared flag in unlocked globals; a reference from DataFolder sees
 * any later SetDataFolder.
 */
#include "store/data_folder_path.h"

#include <utility>

namespace {

std::string g_dataFolder = ".";
bool g_dataFolderShared = false;

}  // namespace

const std::string& DataFolder() { return g_dataFolder; }

bool DataFolderIsShared() { return g_dataFolderShared; }

void SetDataFolder(std::string folder, bool shared) {
    g_dataFolder = std::move(folder);
    g_dataFolderShared = shared;
}
