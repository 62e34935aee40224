/*
 * Maps chord keys to keysyms and back, and tries chords out on an xkbcommon model of the keyboard.
 * ReachOf turns the chord's key and modifiers into keycodes with KeysymOf and KeyOf, then presses
 * the modifiers on a fresh state for each order. KeyOfKeycode runs the opposite way, from a
 * keycode through its layouts to KeyOfKeysym. The functions keep no state between calls: the
 * keymap, which FromX11 can supply, is passed in, and null is accepted.
 */
#include "shell/keymap_x11.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace tesmira {
namespace {

struct ContextUnref {
  void operator()(xkb_context* context) const noexcept { xkb_context_unref(context); }
};
using Context = std::unique_ptr<xkb_context, ContextUnref>;

struct StateUnref {
  void operator()(xkb_state* state) const noexcept { xkb_state_unref(state); }
};
using State = std::unique_ptr<xkb_state, StateUnref>;

Context NewContext() { return Context(xkb_context_new(XKB_CONTEXT_NO_FLAGS)); }

// A chord's modifier: the keys a user presses for it (the left one first)
// and the modifier it sets.
struct ModifierKey {
  Modifier modifier;
  std::array<xkb_keysym_t, 2> keysyms;
  const char* name;  // xkbcommon's name of the real modifier
};
constexpr std::array<ModifierKey, 4> kModifierKeys = {{
    {kCtrl, {XK_Control_L, XK_Control_R}, XKB_MOD_NAME_CTRL},
    {kAlt, {XK_Alt_L, XK_Alt_R}, XKB_MOD_NAME_ALT},
    {kShift, {XK_Shift_L, XK_Shift_R}, XKB_MOD_NAME_SHIFT},
    {kWin, {XK_Super_L, XK_Super_R}, XKB_MOD_NAME_LOGO},
}};

// The first key giving `keysym` on the first two levels of the first layout,
// or else anywhere; 0 for none.
xkb_keycode_t KeyOf(xkb_keymap* keymap, xkb_keysym_t keysym) {
  const xkb_keycode_t first = xkb_keymap_min_keycode(keymap);
  const xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
  // The narrow pass covers the whole keyboard before the wide one starts, so a key with the keysym
  // in its main positions wins over a lower keycode that has it only on a deeper level or in
  // another layout.
  for (const bool anywhere : {false, true}) {
    // The test against 0 ends the loop if ++key wraps around, and keeps 0 free to mean no key.
    for (xkb_keycode_t key = first; key <= last && key != 0; ++key) {
      const xkb_layout_index_t layouts = anywhere ? xkb_keymap_num_layouts_for_key(keymap, key) : 1;
      for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
        const xkb_level_index_t levels =
            anywhere ? xkb_keymap_num_levels_for_key(keymap, key, layout) : 2;
        for (xkb_level_index_t level = 0; level < levels; ++level) {
          const xkb_keysym_t* syms = nullptr;
          const int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms);
          // A count of 0 or less makes the range empty, so syms is not read when the level holds
          // nothing.
          if (std::find(syms, syms + std::max(count, 0), keysym) != syms + std::max(count, 0)) {
            return key;
          }
        }
      }
    }
  }
  return 0;
}

// Relies on the order of Key: letters and digits have their ASCII codes, below F1.
bool IsLetterOrDigit(Key key) noexcept { return key < Key::F1; }

bool IsConsoleSwitch(xkb_keysym_t keysym) noexcept {
  return keysym >= XF86XK_Switch_VT_1 && keysym <= XF86XK_Switch_VT_12;
}

}  // namespace

std::uint32_t KeysymOf(Key key) noexcept {
  const auto code = static_cast<unsigned>(key);
  // Lower case, because the key is looked up as pressed without Shift: 'D' is 'A' + 3 and gives
  // XK_a + 3, XK_d.
  if (code >= 'A' && code <= 'Z') return XK_a + (code - 'A');
  if (code >= '0' && code <= '9') return XK_0 + (code - '0');
  if (key >= Key::F1 && key <= Key::F24) return XK_F1 + (code - static_cast<unsigned>(Key::F1));
  switch (key) {
    case Key::Insert:
      return XK_Insert;
    case Key::Delete:
      return XK_Delete;
    case Key::Home:
      return XK_Home;
    case Key::End:
      return XK_End;
    case Key::PageUp:
      return XK_Prior;
    case Key::PageDown:
      return XK_Next;
    case Key::Pause:
      return XK_Pause;
    case Key::Space:
      return XK_space;
    default:
      return 0;
  }
}

std::optional<Key> KeyOfKeysym(std::uint32_t keysym) noexcept {
  if (keysym >= XK_A && keysym <= XK_Z) return LetterOrDigit(static_cast<char>(keysym));
  if (keysym >= XK_a && keysym <= XK_z)
    return LetterOrDigit(static_cast<char>('A' + (keysym - XK_a)));
  if (keysym >= XK_0 && keysym <= XK_9) return LetterOrDigit(static_cast<char>(keysym));
  // Searching through KeysymOf keeps the two directions in step. It needs F1 to Space to be one
  // run in Key, so a key added outside that run would not be found here.
  for (auto code = static_cast<unsigned>(Key::F1); code <= static_cast<unsigned>(Key::Space);
       ++code) {
    const auto key = static_cast<Key>(code);
    if (KeysymOf(key) == keysym) return key;
  }
  return std::nullopt;
}

std::optional<KeyChord> WinForCtrlAlt(const KeyChord& chord) noexcept {
  // Comparing with the full mask demands both bits; Ctrl alone leaves kCtrl and is turned down.
  if ((chord.modifiers & (kCtrl | kAlt)) != (kCtrl | kAlt)) return std::nullopt;
  return KeyChord{(chord.modifiers & ~(kCtrl | kAlt)) | kWin, chord.key};
}

void XkbKeymap::Unref::operator()(xkb_keymap* keymap) const noexcept { xkb_keymap_unref(keymap); }

XkbKeymap XkbKeymap::FromX11(xcb_connection_t* conn) {
  XkbKeymap result;
  if (conn == nullptr) return result;
  // The extension has to be set up on the connection before the device and keymap calls below can
  // use it.
  if (xkb_x11_setup_xkb_extension(
          conn, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
          XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr) == 0) {
    return result;
  }
  const std::int32_t device = xkb_x11_get_core_keyboard_device_id(conn);
  const Context context = NewContext();
  if (device < 0 || context == nullptr) return result;
  // The keymap holds its own reference to the context, so the local one may go at return. A failed
  // compile leaves the result empty.
  result.keymap_.reset(
      xkb_x11_keymap_new_from_device(context.get(), conn, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
  return result;
}

Reach ReachOf(xkb_keymap* keymap, const KeyChord& chord) {
  if (keymap == nullptr) return Reach::Reachable;
  const xkb_keycode_t key = KeyOf(keymap, KeysymOf(chord.key));
  if (key == 0) return Reach::NoKey;
  std::vector<xkb_keycode_t> pressed;
  for (const ModifierKey& m : kModifierKeys) {
    if ((chord.modifiers & m.modifier) == 0) continue;
    xkb_keycode_t code = KeyOf(keymap, m.keysyms[0]);
    if (code == 0) code = KeyOf(keymap, m.keysyms[1]);
    if (code == 0) return Reach::NoKey;
    pressed.push_back(code);
  }
  // People press the modifiers in any order; each order has to work.
  std::sort(pressed.begin(), pressed.end());
  Reach reach = Reach::Reachable;
  do {
    // A new state per order, so that a layout switched or locked in one round does not carry over
    // to the next.
    const State state(xkb_state_new(keymap));
    if (state == nullptr) return Reach::Reachable;
    for (const xkb_keycode_t code : pressed) xkb_state_update_key(state.get(), code, XKB_KEY_DOWN);
    for (const ModifierKey& m : kModifierKeys) {
      const bool wanted = (chord.modifiers & m.modifier) != 0;
      const bool active =
          xkb_state_mod_name_is_active(state.get(), m.name, XKB_STATE_MODS_EFFECTIVE) > 0;
      // Returns at once, so a lost modifier outranks a console switch found in an earlier order.
      // Extra active modifiers are ignored.
      if (wanted && !active) return Reach::LayoutSwitch;
    }
    if (IsConsoleSwitch(xkb_state_key_get_one_sym(state.get(), key))) reach = Reach::ConsoleSwitch;
  } while (std::next_permutation(pressed.begin(), pressed.end()));
  return reach;
}

std::optional<Key> KeyOfKeycode(xkb_keymap* keymap, std::uint32_t keycode) {
  if (keymap == nullptr) return std::nullopt;
  std::optional<Key> other;  // an F-key, editing key or Space, the first layout's first
  const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, keycode);
  for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
    const xkb_keysym_t* syms = nullptr;
    // Level 0 is the unshifted one; a layout giving no keysym or several there is passed over.
    if (xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, 0, &syms) != 1) continue;
    const std::optional<Key> key = KeyOfKeysym(syms[0]);
    if (!key) continue;
    // A letter or digit ends the search, while other keys wait in case a later layout has one.
    // With Russian first and Latin second, Cyrillic ve maps to nothing, then "d" returns D.
    if (IsLetterOrDigit(*key)) return key;
    if (!other) other = key;
  }
  return other;
}

}  // namespace tesmira
