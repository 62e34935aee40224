#include "shell/settings_storage_win.h"

#include <windows.h>
// shlobj.h needs the types of windows.h.
#include <shlobj.h>

#include <string_view>

#include "base/unique_handle_win.h"
#include "shell/debug_log_win.h"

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
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return GetLastError() == ERROR_SHARING_VIOLATION;
  return true;
}

std::optional<std::string> ReadWhole(const std::wstring& path) {
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::nullopt;  // missing, a folder, or not ours to read
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 || size.QuadPart > 0x4000000) {
    return std::nullopt;  // a settings file of more than 64 MiB is not ours
  }
  std::string content(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    DWORD got = 0;
    if (!ReadFile(file.get(), content.data() + done, static_cast<DWORD>(content.size() - done),
                  &got, nullptr)) {
      LogWin32Error(L"ReadFile (settings file)", GetLastError());
      return std::nullopt;
    }
    if (got == 0) break;  // shrank while we read
    done += got;
  }
  content.resize(done);
  return content;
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

std::optional<std::string> WinSettingsStorage::Read() const {
  if (Exists(besideExe_) && PlaceTakesSettings(besideExe_)) return ReadWhole(besideExe_);
  if (!perUser_.empty() && Exists(perUser_)) return ReadWhole(perUser_);
  return ReadWhole(besideExe_);
}

const std::wstring& WinSettingsStorage::WritePlace() const {
  if (perUser_.empty() || PlaceTakesSettings(besideExe_)) return besideExe_;
  return perUser_;
}

bool WinSettingsStorage::Write(std::string_view content) {
  const std::wstring& place = WritePlace();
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

}  // namespace tesmira
