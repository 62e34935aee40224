// The settings file on disk: the executable's path with the extension ".ini"
// (portable use, a folder the user owns), or, where the program's folder does
// not take the file (C:\Program Files, a read-only share),
// %APPDATA%\Tesmira\tesmira.ini, made on the first save.
//
// Read: a file beside the program that can be written wins; else the one
// under %APPDATA%, if there is one; else a read-only file beside the program
// gives its values. Write: beside the program when the file there can be
// written or created, else under %APPDATA%. Both decide anew each time (a
// probe file, cheap), so they follow the folder's rights as they are now.
// A file with the read-only attribute is never written: the settings go to
// %APPDATA% instead, and one there with the attribute is kept as it is,
// quietly (the user's choice).
//
// A settings file that is there but cannot be read whole (over 64 KB, a
// folder or device by that name, not ours to read) is never written either.
// Found so at the start (the first Read), it is passed over for the next
// place for the whole run, and Trouble() says once, for the user, where the
// settings are kept instead (or that they are not saved); Write then reports
// true, there is nothing to tell again. Found so later, a save there fails.
//
// Write never leaves a half-written file: the new content goes to a temporary
// file beside the settings file, is flushed to the disk, and then replaces
// the settings file in one rename (MoveFileExW, MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH), whether or not there was an old file. The new file
// does not take over the old one's attributes (settings_storage_win.cpp says
// why not ReplaceFileW).
// While another program holds the settings file open without sharing delete
// access, both fail (ERROR_SHARING_VIOLATION or ERROR_ACCESS_DENIED) and the
// old content survives, so the replacement is retried briefly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "window/platform.h"

namespace tesmira {

// "C:\Tools\tesmira.exe" -> "C:\Tools\tesmira.ini". Empty when the module's
// path cannot be had.
std::wstring SettingsPathBesideExe();
// "%APPDATA%\Tesmira\tesmira.ini"; empty when the profile has no such folder.
std::wstring SettingsPathPerUser();

// The setup's uninstall entry, HKCU\...\Uninstall\Tesmira, whose
// InstallLocation names the folder the setup installed to.
inline constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tesmira";
// True when this executable lies in the folder the setup installed to. Such
// a copy keeps its settings under %APPDATA% only (pass no path beside the
// program): the uninstaller removes the folder whole, and a new version
// installed over it finds the user's settings where they were.
bool IsInstalledCopy();

class WinSettingsStorage final : public SettingsStorage {
 public:
  WinSettingsStorage(std::wstring besideExe, std::wstring perUser)
      : besideExe_(std::move(besideExe)), perUser_(std::move(perUser)) {}

  std::optional<std::string> Read() const override;
  [[nodiscard]] bool Write(std::string_view content) override;

  // Where the next Write puts the settings.
  const std::wstring& WritePlace() const;

  // Why a settings file is left as it is, once a Read found one it cannot
  // read whole; empty otherwise.
  const std::string& Trouble() const noexcept { return trouble_; }

  // Removes the temporary files of a save ("tesmira.ini.PID.N.tmp") beside
  // either settings file whose process no longer runs (killed mid-save).
  void RemoveStaleTemporaryFiles() const;

 private:
  bool Kept(const std::wstring& path) const;

  std::wstring besideExe_;
  std::wstring perUser_;
  // The files the first Read found unreadable: left as they are for the run.
  mutable std::vector<std::wstring> kept_;
  mutable bool read_ = false;  // the first Read is done
  mutable std::string_view why_;
  mutable std::string trouble_;
};

}  // namespace tesmira
