#include "shell/hotkeys_win.h"

#include <cstddef>
#include <iterator>
#include <string>

#include "shell/debug_log_win.h"

namespace tesmira {
namespace {

// MOD_NOREPEAT (Windows 7 and later) keeps a held key from converting again
// at the keyboard's repeat rate.
UINT ModifiersOf(unsigned modifiers) noexcept {
  UINT flags = MOD_NOREPEAT;
  if ((modifiers & kCtrl) != 0) flags |= MOD_CONTROL;
  if ((modifiers & kAlt) != 0) flags |= MOD_ALT;
  if ((modifiers & kShift) != 0) flags |= MOD_SHIFT;
  if ((modifiers & kWin) != 0) flags |= MOD_WIN;
  return flags;
}

}  // namespace

UINT VirtualKeyOf(Key key) noexcept {
  const auto code = static_cast<UINT>(key);
  if (code < static_cast<UINT>(Key::F1)) return code;  // 'A'-'Z', '0'-'9' are their own codes
  if (key <= Key::F24) return VK_F1 + (code - static_cast<UINT>(Key::F1));
  switch (key) {
    case Key::Insert:
      return VK_INSERT;
    case Key::Delete:
      return VK_DELETE;
    case Key::Home:
      return VK_HOME;
    case Key::End:
      return VK_END;
    case Key::PageUp:
      return VK_PRIOR;
    case Key::PageDown:
      return VK_NEXT;
    case Key::Pause:
      return VK_PAUSE;
    case Key::Space:
      return VK_SPACE;
    default:
      return 0;
  }
}

std::optional<Key> KeyOfVirtualKey(UINT virtualKey) noexcept {
  if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9')) {
    return static_cast<Key>(virtualKey);
  }
  for (auto code = static_cast<unsigned>(Key::F1); code <= static_cast<unsigned>(Key::Space);
       ++code) {
    const auto key = static_cast<Key>(code);
    if (VirtualKeyOf(key) == virtualKey) return key;
  }
  return std::nullopt;
}

std::optional<HotKey> HotKeyFromMessage(WPARAM id) noexcept {
  for (const HotKeyRow& row : kHotKeyRows) {
    if (id == static_cast<WPARAM>(row.key)) return row.key;
  }
  return std::nullopt;
}

bool WinHotKeys::Register(HotKey key, const KeyChord& chord) {
  HWND window = window_ ? window_() : nullptr;
  const UINT virtualKey = VirtualKeyOf(chord.key);
  if (window == nullptr || virtualKey == 0) return false;
  const int id = static_cast<int>(key);
  // RegisterHotKey fails with ERROR_HOTKEY_ALREADY_REGISTERED for a key
  // this very window holds, just as for one of another program; dropping
  // ours first (a no-op when there is none) tells the two apart.
  UnregisterHotKey(window, id);
  if (RegisterHotKey(window, id, ModifiersOf(chord.modifiers), virtualKey)) return true;
  const DWORD error = GetLastError();
  const std::string name = FormatKeyChord(chord);
  LogWin32Error((L"RegisterHotKey " + std::wstring(name.begin(), name.end())).c_str(), error);
  return false;
}

void WinHotKeys::Unregister(HotKey key) {
  HWND window = window_ ? window_() : nullptr;
  if (window != nullptr) UnregisterHotKey(window, static_cast<int>(key));
}

bool HotKeyRepeatFilter::Accept(HotKey key, UINT virtualKey, LONG messageTime) noexcept {
  const std::size_t index = HotKeyIndex(key);
  if (index >= std::size(presses_)) return false;
  Press& press = presses_[index];
  if (press.held) return false;
  press.virtualKey = virtualKey;
  // Tick counts wrap after 49 days; their difference, read as signed, does not.
  if (press.released && static_cast<LONG>(static_cast<DWORD>(messageTime) - press.releasedAt) < 0) {
    return false;
  }
  press.held = true;
  return true;
}

bool HotKeyRepeatFilter::Poll() noexcept {
  bool anyHeld = false;
  for (Press& press : presses_) {
    if (!press.held) continue;
    if ((GetAsyncKeyState(static_cast<int>(press.virtualKey)) & 0x8000) != 0) {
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
