#include "window/settings_storage.h"

#include "base/file_posix.h"

namespace tesmira {

FileSettingsStorage::FileSettingsStorage(std::filesystem::path path) : path_(std::move(path)) {}

std::optional<std::string> FileSettingsStorage::Read() const { return ReadWholeFile(path_); }

bool FileSettingsStorage::Write(std::string_view content) {
  return WriteFileAtomically(path_, content);
}

}  // namespace tesmira
