/*
 * Builds the quoted command line of the running executable, and writes or deletes a command as a
 * value under the current user's Run key. The two directions fail differently: switching on logs
 * the Windows error and throws, switching off only logs. An empty command, which is also what a
 * failed path lookup returns, makes Set(true) throw before the registry is touched.
 */
#include "shell/autostart_win.h"

#include <windows.h>

#include <stdexcept>

#include "base/unique_resource.h"
#include "shell/debug_log_win.h"
#include "shell/utf_win.h"

namespace tesmira {
namespace {

constexpr wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

struct RegistryKeyTraits {
  using Handle = HKEY;
  static Handle Invalid() noexcept { return nullptr; }
  static bool IsValid(Handle key) noexcept { return key != nullptr; }
  static bool Close(Handle key) noexcept { return RegCloseKey(key) == ERROR_SUCCESS; }
};
// An open registry key, closed when it goes out of scope.
using RegistryKey = UniqueResource<RegistryKeyTraits>;

[[noreturn]] void ThrowSetFailure(const std::wstring& name) {
  throw std::runtime_error("Failed to set data for '" + Utf8FromWide(name) + "'");
}

}  // namespace

std::wstring AutoStartCommandOfThisExe() {
  // MAX_PATH is not the limit: a long-path-aware system allows 32767.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(path.size());
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), size);
    if (length == 0) {
      LogWin32Error(L"GetModuleFileNameW", GetLastError());
      return {};
    }
    // A truncated path returns the buffer size itself, so only a smaller length proves that it
    // fits: 260 from a 260-character buffer means grow and retry.
    if (length < size) {
      path.resize(length);
      break;
    }
    // Doubling from 260 runs through 16640 to 33280, the first size past this bound; a path
    // truncated even there gives an empty result.
    if (size >= 32768) return {};
    path.resize(path.size() * 2);
  }
  return L"\"" + path + L"\" -a";
}

void WinAutoStart::Set(bool enabled) {
  if (!enabled) {
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, name_.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
      LogWin32Error(L"RegDeleteKeyValueW", static_cast<unsigned long>(status));
    }
    return;
  }
  if (command_.empty()) ThrowSetFailure(name_);
  HKEY opened = nullptr;
  const LSTATUS created = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE,
                                          nullptr, &opened, nullptr);
  if (created != ERROR_SUCCESS) {
    LogWin32Error(L"RegCreateKeyExW", static_cast<unsigned long>(created));
    ThrowSetFailure(name_);
  }
  // Owns the handle from here on, so the key is closed even when the write below throws.
  const RegistryKey key(opened);
  // REG_SZ data is counted in bytes and includes the terminator.
  const auto bytes = static_cast<DWORD>((command_.size() + 1) * sizeof(wchar_t));
  const LSTATUS written = RegSetValueExW(key.get(), name_.c_str(), 0, REG_SZ,
                                         reinterpret_cast<const BYTE*>(command_.c_str()), bytes);
  if (written != ERROR_SUCCESS) {
    LogWin32Error(L"RegSetValueExW", static_cast<unsigned long>(written));
    ThrowSetFailure(name_);
  }
}

}  // namespace tesmira
