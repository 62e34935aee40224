// The settings file on disk: the executable's path with the extension ".ini".
//
// Write never leaves a half-written file: the new content goes to a temporary
// file beside the settings file, is flushed to the disk, and then replaces
// the settings file in one rename. ReplaceFileW keeps the old file's
// attributes and security; with no old file the temporary is simply moved.
// While another program holds the settings file open without sharing delete
// access, both fail (ERROR_SHARING_VIOLATION or ERROR_ACCESS_DENIED) and the
// old content survives, so the replacement is retried briefly.
#pragma once

#include <string>

#include "window/platform.h"

namespace tesmira {

// "C:\Tools\tesmira.exe" -> "C:\Tools\tesmira.ini". Empty when the module's
// path cannot be had.
std::wstring SettingsPathBesideExe();

class WinSettingsStorage final : public SettingsStorage {
 public:
  explicit WinSettingsStorage(std::wstring path) : path_(std::move(path)) {}

  std::optional<std::string> Read() const override;
  [[nodiscard]] bool Write(std::string_view content) override;

  const std::wstring& path() const noexcept { return path_; }

 private:
  std::wstring path_;
};

}  // namespace tesmira
