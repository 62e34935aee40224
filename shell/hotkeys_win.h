// The three global hot keys, registered for the main window with
// RegisterHotKey, each on the chord the settings name.
//
// Windows then posts WM_HOTKEY with the key's identifier (100, 101, 102) to
// the window's thread, whichever program has the focus; HotKeyFromMessage
// turns that identifier back into a HotKey.
//
//   WinHotKeys hotKeys([&view] { return view.hwnd(); });
//   if (!hotKeys.Register(HotKey::ConvertSelection, chord)) ...  // taken by another program
//
//   case WM_HOTKEY:
//     if (auto key = HotKeyFromMessage(wParam)) logic.HotKeyPressed(*key);
//
// Every key is registered with MOD_NOREPEAT: a key held down sends one
// WM_HOTKEY, not one per keyboard repeat. A key lets go of its chord when the
// user picks others in the hot-key dialog; all go away with the window.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>

#include "window/hot_key_table.h"
#include "window/platform.h"

namespace tesmira {

// The virtual-key code of a chord's key; 0 for none.
UINT VirtualKeyOf(Key key) noexcept;
// The chord's key of a virtual-key code; nullopt for a key no chord has.
std::optional<Key> KeyOfVirtualKey(UINT virtualKey) noexcept;

// The HotKey of a WM_HOTKEY's wParam; nullopt for an identifier not ours
// (IDHOT_SNAPDESKTOP and IDHOT_SNAPWINDOW are negative, for one).
std::optional<HotKey> HotKeyFromMessage(WPARAM id) noexcept;

class WinHotKeys final : public HotKeys {
 public:
  // `window` names the window the keys belong to; it is asked at each use,
  // since the accessor is made before the window exists.
  explicit WinHotKeys(std::function<HWND()> window) : window_(std::move(window)) {}

  // Registering a key this window already holds succeeds: the old
  // registration is dropped first, so the key is not reported as taken.
  [[nodiscard]] bool Register(HotKey key, const KeyChord& chord) override;
  void Unregister(HotKey key) override;

 private:
  std::function<HWND()> window_;
};

// Lets one WM_HOTKEY through per press of a hot key.
//
// Windows honours MOD_NOREPEAT, but Wine (8.0) ignores it and posts a
// WM_HOTKEY for every keyboard repeat while the keys are held. The filter
// remembers each accepted press until it sees the function key up (Poll,
// from a timer) and drops the WM_HOTKEYs posted before that moment.
//
//   case WM_HOTKEY:
//     if (filter.Accept(key, HIWORD(lParam), GetMessageTime())) { SetTimer(...); handle it; }
//   case WM_TIMER:
//     if (!filter.Poll()) KillTimer(...);
class HotKeyRepeatFilter {
 public:
  // `virtualKey` is the WM_HOTKEY's key (HIWORD of its lParam), watched until
  // it is released; `messageTime` its GetMessageTime(). False for a repeat:
  // the key's last accepted press has not been seen released, or the
  // message was posted before the release was seen.
  [[nodiscard]] bool Accept(HotKey key, UINT virtualKey, LONG messageTime) noexcept;
  // Looks at the held keys; true while one of them is still down.
  [[nodiscard]] bool Poll() noexcept;

 private:
  struct Press {
    bool held = false;
    UINT virtualKey = 0;
    bool released = false;  // releasedAt is valid
    DWORD releasedAt = 0;   // GetTickCount() when the release was seen
  };
  Press presses_[kHotKeyRows.size()];
};

}  // namespace tesmira
