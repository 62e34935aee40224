// FileSettingsStorage: the settings file of the Linux program, one file on
// disk (Windows has its own, WinSettingsStorage in shell/settings_storage_win.h).
//
// Read gives the file's bytes, or nullopt when the file is missing or cannot
// be read. Write never leaves a half-written file behind: the new content goes
// to a temporary file beside the target, is flushed to the disk, and then
// replaces the target in one step. A failed Write leaves the old file (or its
// absence) as it was and no temporary file.
//
//   FileSettingsStorage storage(configDir / "tesmira.ini");
//   if (!storage.Write("[Options]\r\nxPos=450\r\n")) { /* report */ }
//
// settings_storage_posix.cpp does both through base/file_posix.h.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "window/platform.h"

namespace tesmira {

class FileSettingsStorage final : public SettingsStorage {
 public:
  explicit FileSettingsStorage(std::filesystem::path path);

  std::optional<std::string> Read() const override;
  [[nodiscard]] bool Write(std::string_view content) override;

  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tesmira
