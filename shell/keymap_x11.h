// What the keyboard layout does to a hot key's chord.
//
// A chord is grabbed by keycode and modifier bits, but the user reaches it by
// pressing keys, and the keymap decides what each press gives:
//
//   - Where Alt+Shift or Ctrl+Shift switches the layout (grp:alt_shift_toggle,
//     grp:ctrl_shift_toggle: the usual set-up in Russia), the second of the
//     two keys switches the layout instead of adding its modifier, so
//     Ctrl+Alt+Shift+F10 arrives as Ctrl+Alt+F10 whichever key went down
//     first.
//   - Ctrl+Alt+F1 to F12 give XF86Switch_VT_n, which an X server on a real
//     console takes for a switch to a text console.
//
// ReachOf presses the chord's modifiers on a model of the keyboard (the
// left-hand Ctrl, Alt, Shift and Win, in every order) and looks at the
// modifiers that are then in effect and at what the key gives with them.
//
//   const XkbKeymap keymap = XkbKeymap::FromX11(conn);  // us,ru with grp:alt_shift_toggle
//   ReachOf(keymap.get(), {kCtrl | kAlt | kShift, FunctionKey(10)}) == Reach::LayoutSwitch
//   ReachOf(keymap.get(), {kWin | kShift, FunctionKey(10)}) == Reach::Reachable
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "window/key_chord.h"

struct xkb_keymap;

namespace tesmira {

enum class Reach {
  Reachable,
  LayoutSwitch,   // a modifier of the chord switches the layout instead
  ConsoleSwitch,  // the key gives a console switch with the chord's modifiers
  NoKey,          // the keyboard has no key for the chord's key or a modifier
};

// The keysym a key gives unshifted in a Latin layout; 0 for none.
std::uint32_t KeysymOf(Key key) noexcept;

// The key whose keysym KeysymOf gives, the way back (a letter in either
// case); nothing for a keysym no chord key gives.
std::optional<Key> KeyOfKeysym(std::uint32_t keysym) noexcept;

// The chord with Win in place of Ctrl+Alt: Ctrl+Alt+Shift+F10 becomes
// Win+Shift+F10. Nothing for a chord without both Ctrl and Alt.
std::optional<KeyChord> WinForCtrlAlt(const KeyChord& chord) noexcept;

class XkbKeymap {
 public:
  XkbKeymap() = default;
  // The keymap of the X server's core keyboard, over `conn`; empty when the
  // server has no XKB.
  static XkbKeymap FromX11(xcb_connection_t* conn);

  xkb_keymap* get() const noexcept { return keymap_.get(); }
  explicit operator bool() const noexcept { return keymap_ != nullptr; }

 private:
  struct Unref {
    void operator()(xkb_keymap* keymap) const noexcept;
  };
  std::unique_ptr<xkb_keymap, Unref> keymap_;
};

// Whether the user can press `chord` on `keymap` (see above). Reachable for
// no keymap at all: nothing is known against it.
Reach ReachOf(xkb_keymap* keymap, const KeyChord& chord);

// The chord key of the key with `keycode` (an XKB keycode: the X server's,
// which Qt's key events carry as their native scan code), as the hot keys
// grab it whatever layout is active: the Latin letter or digit it gives
// unshifted in some layout, the first layout first (with Russian active the
// key of В is still D, and the key of "!" is 1), else the F-key, editing key
// or Space it gives unshifted. Nothing for a key that gives none of them
// (the grave key, ё in Russian), an unknown keycode, or no keymap.
std::optional<Key> KeyOfKeycode(xkb_keymap* keymap, std::uint32_t keycode);

}  // namespace tesmira
