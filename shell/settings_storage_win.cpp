#include "shell/settings_storage_win.h"

#include <windows.h>
// shlobj.h needs the types of windows.h.
#include <shlobj.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/unique_handle_win.h"
#include "shell/debug_log_win.h"
#include "shell/utf_win.h"
#include "window/settings.h"

namespace tesmira {
namespace {

constexpr int kReplaceAttempts = 10;
constexpr DWORD kReplaceRetryDelayMs = 50;
constexpr int kTempNameAttempts = 16;

std::wstring Hex(unsigned long long value) {
  std::wstring digits;
  do {
    digits.insert(digits.begin(), L"0123456789abcdef"[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return digits;
}

[[nodiscard]] bool WriteAll(HANDLE file, std::string_view content) noexcept {
  while (!content.empty()) {
    const DWORD chunk =
        content.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(content.size());
    DWORD written = 0;
    if (!WriteFile(file, content.data(), chunk, &written, nullptr) || written == 0) return false;
    content.remove_prefix(written);
  }
  return true;
}

// A new file beside `target` that nobody else uses ("tesmira.ini.1f4a.0.tmp"),
// written and flushed. Empty when it could not be written (and then gone).
std::wstring WriteTempBeside(const std::wstring& target, std::string_view content) {
  const std::wstring stem = target + L"." + Hex(GetCurrentProcessId()) + L".";
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    std::wstring temp = stem + Hex(GetTickCount64() + static_cast<unsigned>(attempt)) + L".tmp";
    UniqueHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      LogWin32Error(L"CreateFileW (temporary settings file)", error);
      return {};
    }
    // The flush puts the bytes on the disk before the rename makes them the
    // settings: a power cut then leaves either the old file or the new one.
    if (WriteAll(file.get(), content) && FlushFileBuffers(file.get()) && file.Close()) {
      return temp;
    }
    LogWin32Error(L"WriteFile (temporary settings file)", GetLastError());
    file.reset();
    DeleteFileW(temp.c_str());
    return {};
  }
  return {};
}

// One attempt to put `temp` in the place of `target`; the error code or 0.
// A rename over the old file is atomic on one volume: a reader sees the old
// file or the new one, never a mix. ReplaceFileW would also carry the old
// file's attributes over, but under Wine every failed attempt of it (the file
// held open by another program) leaves an empty temporary file behind, and a
// settings file beside the program has no attributes worth keeping.
DWORD ReplaceOnce(const std::wstring& target, const std::wstring& temp) noexcept {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return ERROR_DIRECTORY;
  }
  if (MoveFileExW(temp.c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  return GetLastError();
}

bool Exists(const std::wstring& path) noexcept {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool ReadOnly(const std::wstring& path) noexcept {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// The folder of `path` accepts a new file: the temporary file of a save. The
// probe is deleted as it is closed.
bool FolderTakesNewFiles(const std::wstring& path) {
  const std::wstring probe = path + L"." + Hex(GetCurrentProcessId()) + L".probe";
  const UniqueHandle file(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                      nullptr));
  if (!file.valid()) return GetLastError() == ERROR_FILE_EXISTS;
  return true;
}

// The settings file at `path` can be replaced: the folder takes the
// temporary file, and the file, if there is one, is a file we may write. One
// that another program holds open counts as writable: it is in use for a
// moment, not closed to us.
bool PlaceTakesSettings(const std::wstring& path) {
  if (path.empty() || !FolderTakesNewFiles(path)) return false;
  if (!Exists(path)) return true;
  // The read-only attribute: the user's (or the administrator's) way of
  // keeping the file as it is. Checked here, as a process with the right to
  // pass it by (Wine's root) would write it anyway.
  if (ReadOnly(path)) return false;
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return GetLastError() == ERROR_SHARING_VIOLATION;
  return true;
}

// What a settings file's place holds, as far as reading it goes.
enum class Held { Settings, Nothing, NoFile, TooLarge, Unreadable };

struct WholeFile {
  Held held = Held::Nothing;
  std::string content;
};

WholeFile ReadWhole(const std::wstring& path) {
  if (path.empty()) return {};
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return {Held::Unreadable, {}};
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {Held::NoFile, {}};
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return {Held::Unreadable, {}};
  }
  // A device or pipe by that name ("\\.\pipe\..." or a name such as CON).
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return {Held::NoFile, {}};
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) return {Held::Unreadable, {}};
  if (static_cast<unsigned long long>(size.QuadPart) > kMaxSettingsFileBytes) {
    return {Held::TooLarge, {}};
  }
  // One byte more than the bound tells a file that grew meanwhile.
  std::string content(kMaxSettingsFileBytes + 1, '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    DWORD got = 0;
    if (!ReadFile(file.get(), content.data() + done, static_cast<DWORD>(content.size() - done),
                  &got, nullptr)) {
      LogWin32Error(L"ReadFile (settings file)", GetLastError());
      return {Held::Unreadable, {}};
    }
    if (got == 0) break;
    done += got;
  }
  if (done > kMaxSettingsFileBytes) return {Held::TooLarge, {}};
  content.resize(done);
  return {Held::Settings, std::move(content)};
}

std::string_view WhyNotRead(Held held) noexcept {
  switch (held) {
    case Held::NoFile:
      return kSettingsNotAFile;
    case Held::TooLarge:
      return kSettingsTooLarge;
    case Held::Unreadable:
      return kSettingsNoRights;
    case Held::Settings:
    case Held::Nothing:
      break;
  }
  return {};
}

// "tesmira.ini.1f4a.18c2f3.tmp" for "tesmira.ini": the process ID, or 0.
DWORD TemporaryFileOwner(std::wstring_view name, std::wstring_view settingsName) noexcept {
  if (name.size() <= settingsName.size() + 5 ||
      CompareStringOrdinal(name.data(), static_cast<int>(settingsName.size()), settingsName.data(),
                           static_cast<int>(settingsName.size()), TRUE) != CSTR_EQUAL) {
    return 0;
  }
  name.remove_prefix(settingsName.size());
  if (name.front() != L'.' || !name.ends_with(L".tmp")) return 0;
  name = name.substr(1, name.size() - 5);
  const std::size_t dot = name.find(L'.');
  if (dot == 0 || dot == std::wstring_view::npos || dot > 8 || dot + 1 == name.size()) return 0;
  DWORD pid = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i == dot) continue;
    const wchar_t c = name[i];
    const bool hex = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
    if (!hex) return 0;
    if (i < dot) pid = pid * 16 + static_cast<DWORD>(c <= L'9' ? c - L'0' : c - L'a' + 10);
  }
  return pid;
}

// A process with this ID exists (one of another user's cannot be opened, but
// says so with ERROR_ACCESS_DENIED).
bool Running(DWORD pid) noexcept {
  if (pid == GetCurrentProcessId()) return false;  // an earlier process had this ID
  const UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
  if (!process.valid()) return GetLastError() != ERROR_INVALID_PARAMETER;
  return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

void RemoveStaleBeside(const std::wstring& path) {
  if (path.empty()) return;
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
  const std::wstring name = path.substr(folder.size());
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((path + L".*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const DWORD owner = TemporaryFileOwner(found.cFileName, name);
    if (owner == 0 || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || Running(owner)) {
      continue;
    }
    DeleteFileW((folder + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

[[nodiscard]] bool WriteAtomically(const std::wstring& path, std::string_view content) {
  if (path.empty()) return false;
  const std::wstring temp = WriteTempBeside(path, content);
  if (temp.empty()) return false;
  DWORD error = 0;
  for (int attempt = 1; attempt <= kReplaceAttempts; ++attempt) {
    error = ReplaceOnce(path, temp);
    if (error == 0) return true;
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) break;
    Sleep(kReplaceRetryDelayMs);
  }
  LogWin32Error(L"MoveFileExW (settings file)", error);
  DeleteFileW(temp.c_str());
  return false;
}

}  // namespace

std::wstring SettingsPathPerUser() {
  wchar_t folder[MAX_PATH] = {};
  const HRESULT result =
      SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
  if (FAILED(result) || folder[0] == L'\0') {
    LogWin32Error(L"SHGetFolderPathW (CSIDL_APPDATA)", static_cast<DWORD>(result));
    return {};
  }
  return std::wstring(folder) + L"\\Tesmira\\tesmira.ini";
}

namespace {

// This executable's path; empty when it cannot be had.
std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      LogWin32Error(L"GetModuleFileNameW", GetLastError());
      return {};
    }
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);  // truncated: long paths exceed MAX_PATH
  }
}

std::wstring_view WithoutTrailingSlashes(std::wstring_view path) noexcept {
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.remove_suffix(1);
  return path;
}

}  // namespace

bool IsInstalledCopy() {
  wchar_t location[MAX_PATH] = {};
  DWORD bytes = sizeof(location);
  if (RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, L"InstallLocation", RRF_RT_REG_SZ, nullptr,
                   location, &bytes) != ERROR_SUCCESS) {
    return false;  // not installed, or by hand: the portable rules hold
  }
  const std::wstring path = ModulePath();
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return false;
  const std::wstring_view folder = WithoutTrailingSlashes(std::wstring_view(path).substr(0, slash));
  const std::wstring_view installed = WithoutTrailingSlashes(location);
  // File names compare without regard to case, as the file system does.
  return !folder.empty() &&
         CompareStringOrdinal(folder.data(), static_cast<int>(folder.size()), installed.data(),
                              static_cast<int>(installed.size()), TRUE) == CSTR_EQUAL;
}

std::wstring SettingsPathBesideExe() {
  std::wstring path = ModulePath();
  if (path.empty()) return {};
  // The extension is what follows the last dot of the last path component.
  const std::size_t nameStart = path.find_last_of(L"\\/:") + 1;  // npos + 1 == 0
  const std::size_t dot = path.rfind(L'.');
  if (dot != std::wstring::npos && dot >= nameStart) path.resize(dot);
  return path + L".ini";
}

bool WinSettingsStorage::Kept(const std::wstring& path) const {
  return !path.empty() && std::find(kept_.begin(), kept_.end(), path) != kept_.end();
}

// A writable file beside the program wins; else the one under %APPDATA%;
// else a read-only one beside the program gives its values. A file there
// that cannot be read whole is passed over for the next, and kept as it is.
std::optional<std::string> WinSettingsStorage::Read() const {
  const bool besideWritable = Exists(besideExe_) && PlaceTakesSettings(besideExe_);
  const std::wstring* const order[] = {besideWritable ? &besideExe_ : nullptr, &perUser_,
                                       &besideExe_};
  std::optional<std::string> settings;
  for (const std::wstring* path : order) {
    if (path == nullptr || Kept(*path)) continue;
    WholeFile file = ReadWhole(*path);
    if (file.held == Held::Nothing) continue;
    if (file.held == Held::Settings) {
      settings = std::move(file.content);
      break;
    }
    // Only the start decides what this run leaves alone and tells the user.
    if (read_) continue;
    if (kept_.empty()) why_ = WhyNotRead(file.held);
    kept_.push_back(*path);
  }
  if (!kept_.empty() && !read_) {
    const std::wstring& place = WritePlace();
    trouble_ = UnreadableSettingsReport(Utf8FromWide(kept_.front()), why_,
                                        Kept(place) ? std::string() : Utf8FromWide(place));
  }
  read_ = true;
  return settings;
}

const std::wstring& WinSettingsStorage::WritePlace() const {
  if (!besideExe_.empty() && !Kept(besideExe_) && PlaceTakesSettings(besideExe_)) {
    return besideExe_;
  }
  if (perUser_.empty()) return besideExe_;
  return perUser_;
}

bool WinSettingsStorage::Write(std::string_view content) {
  const std::wstring& place = WritePlace();
  // Told at start: this file is left as it is.
  if (Kept(place)) return true;
  // The read-only attribute: kept as the user wants it, quietly.
  if (!place.empty() && ReadOnly(place)) return true;
  // One that turned unreadable since the start: a failed save, not a
  // replaced file.
  const Held held = ReadWhole(place).held;
  if (held != Held::Settings && held != Held::Nothing) return false;
  if (&place == &perUser_) {
    // %APPDATA%\Tesmira is made on the first save; its parent exists.
    const std::wstring folder = place.substr(0, place.find_last_of(L'\\'));
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      LogWin32Error(L"CreateDirectoryW (settings folder)", GetLastError());
      return false;
    }
  }
  return WriteAtomically(place, content);
}

void WinSettingsStorage::RemoveStaleTemporaryFiles() const {
  RemoveStaleBeside(besideExe_);
  RemoveStaleBeside(perUser_);
}

}  // namespace tesmira
