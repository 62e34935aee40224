// FileSettingsStorage: the settings file of the Linux program, one file on
// disk (Windows has its own, WinSettingsStorage in shell/settings_storage_win.h).
//
// Read gives the file's bytes, or nullopt when there is no file yet (the
// program starts with the defaults and the first save makes the file).
//
// A file the program must never write over:
//   - one that is there but cannot be read whole: not ours to read, larger
//     than a settings file ever is (kMaxSettingsFileBytes), or no regular
//     file at all (a folder, a FIFO, a device). Read gives nullopt. Found so
//     by the first Read (the start), this run writes nothing: a save would
//     put the defaults over the user's own settings, and Trouble() says so,
//     for the user, once. Found so later, each Write fails (and is reported
//     as a failed save) while it stays so;
//   - a read-only one (no write permission bit left, chmod a-w): the user's
//     way of keeping their settings fixed. It is read and used; a save
//     quietly leaves it alone.
// Write reports true for these on purpose (there is nothing to tell again),
// false for a write that failed.
//
// Write never leaves a half-written file behind: the new content goes to a
// temporary file beside the target, is flushed to the disk, and then
// replaces the target in one step. A failed Write leaves the old file (or its
// absence) as it was and no temporary file. A settings file that is a
// symbolic link stays one: the file it leads to is replaced. A temporary file
// left by a process that was killed in the middle of a save (it has the
// process's ID in its name) is removed by RemoveStaleTemporaryFiles at the
// next start.
//
//   FileSettingsStorage storage(configDir / "tesmira.ini");
//   storage.RemoveStaleTemporaryFiles();
//   const auto content = storage.Read();
//   if (!storage.Trouble().empty()) { /* tell the user */ }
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

  // Why this run keeps its settings to itself, once the first Read found the
  // file unreadable; empty otherwise.
  const std::string& Trouble() const noexcept { return trouble_; }

  // Removes "tesmira.ini.PID-N.tmp" beside the settings file (and beside
  // the file a link leads to) whose process no longer runs.
  void RemoveStaleTemporaryFiles() const;

  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  std::filesystem::path path_;
  mutable bool read_ = false;    // the first Read is done
  mutable std::string trouble_;  // what the first Read found
};

}  // namespace tesmira
