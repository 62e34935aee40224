#include "shell/hotkeys_win.h"

#include <cstddef>
#include <iterator>
#include <string>

#include "shell/debug_log_win.h"

namespace tesmira {
namespace {

// Ctrl+Alt+Shift. MOD_NOREPEAT (Windows 7 and later) keeps a held key from
// converting again at the keyboard's repeat rate.
constexpr UINT kModifiers = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_NOREPEAT;

struct HotKeyRow {
  HotKey key;
  UINT virtualKey;
  const wchar_t* name;
};

constexpr HotKeyRow kHotKeyRows[] = {
    {HotKey::ConvertSelection, VK_F10, L"Ctrl+Alt+Shift+F10"},
    {HotKey::ConvertClipboard, VK_F11, L"Ctrl+Alt+Shift+F11"},
    {HotKey::Restore, VK_F12, L"Ctrl+Alt+Shift+F12"},
};

const HotKeyRow* RowOf(HotKey key) noexcept {
  for (const HotKeyRow& row : kHotKeyRows) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

}  // namespace

UINT VirtualKeyOf(HotKey key) noexcept {
  const HotKeyRow* row = RowOf(key);
  return row != nullptr ? row->virtualKey : 0;
}

std::optional<HotKey> HotKeyFromMessage(WPARAM id) noexcept {
  for (const HotKeyRow& row : kHotKeyRows) {
    if (id == static_cast<WPARAM>(row.key)) return row.key;
  }
  return std::nullopt;
}

bool WinHotKeys::Register(HotKey key) {
  const HotKeyRow* row = RowOf(key);
  HWND window = window_ ? window_() : nullptr;
  if (row == nullptr || window == nullptr) return false;
  const int id = static_cast<int>(key);
  // RegisterHotKey fails with ERROR_HOTKEY_ALREADY_REGISTERED for a key
  // this very window holds, just as for one of another program; dropping
  // ours first (a no-op when there is none) tells the two apart.
  UnregisterHotKey(window, id);
  if (RegisterHotKey(window, id, kModifiers, row->virtualKey)) return true;
  const DWORD error = GetLastError();
  LogWin32Error((std::wstring(L"RegisterHotKey ") + row->name).c_str(), error);
  return false;
}

namespace {

constexpr std::size_t IndexOf(HotKey key) noexcept {
  return static_cast<std::size_t>(static_cast<int>(key) -
                                  static_cast<int>(HotKey::ConvertSelection));
}
static_assert(IndexOf(HotKey::Restore) == 2);

}  // namespace

bool HotKeyRepeatFilter::Accept(HotKey key, LONG messageTime) noexcept {
  const std::size_t index = IndexOf(key);
  if (index >= std::size(presses_)) return false;
  Press& press = presses_[index];
  if (press.held) return false;
  // Tick counts wrap after 49 days; their difference, read as signed, does not.
  if (press.released && static_cast<LONG>(static_cast<DWORD>(messageTime) - press.releasedAt) < 0) {
    return false;
  }
  press.held = true;
  return true;
}

bool HotKeyRepeatFilter::Poll() noexcept {
  bool anyHeld = false;
  for (const HotKeyRow& row : kHotKeyRows) {
    Press& press = presses_[IndexOf(row.key)];
    if (!press.held) continue;
    if ((GetAsyncKeyState(static_cast<int>(row.virtualKey)) & 0x8000) != 0) {
      anyHeld = true;
      continue;
    }
    press.held = false;
    press.released = true;
    press.releasedAt = GetTickCount();
  }
  return anyHeld;
}

}  // namespace tesmira
