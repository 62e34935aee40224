#include "shell/hotkeys_x11.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>
#include "shell/xcb_xkb.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>

#include "shell/keymap_x11.h"
#include "shell/xcb_atoms.h"
#include "shell/xcb_connection.h"
#include "window/hot_key_table.h"

namespace tesmira {
namespace {

// The event type without the bit that marks events sent by SendEvent.
constexpr std::uint8_t kEventTypeMask = 0x7F;
// The eight modifier bits of an event's state; above them are the mouse
// buttons and the keyboard group.
constexpr std::uint16_t kModifierBits = 0xFF;

bool Contains(const std::vector<xcb_keycode_t>& keycodes, xcb_keycode_t keycode) {
  return std::find(keycodes.begin(), keycodes.end(), keycode) != keycodes.end();
}

// Xwayland announces itself with an extension of that name.
bool IsXwayland(xcb_connection_t* conn) {
  constexpr std::string_view kName = "XWAYLAND";
  XcbPtr<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(
      conn, xcb_query_extension(conn, static_cast<std::uint16_t>(kName.size()), kName.data()),
      nullptr));
  return reply != nullptr && reply->present != 0;
}

}  // namespace

X11HotKeys::X11HotKeys(std::function<void(HotKey)> onPressed)
    : X11HotKeys(std::move(onPressed), Options{}) {}

X11HotKeys::X11HotKeys(std::function<void(HotKey)> onPressed, Options options)
    : onPressed_(std::move(onPressed)) {
  for (const HotKeyRow& row : kHotKeyRows) slots_.push_back({row.key});
  Connect(options);
}

X11HotKeys::~X11HotKeys() {
  std::free(pendingEvent_);
  if (keySymbols_ != nullptr) xcb_key_symbols_free(keySymbols_);
  // The server drops the grabs with the connection.
  if (conn_ != nullptr) xcb_disconnect(conn_);
}

void X11HotKeys::Connect(const Options& options) {
  XcbConnection conn = ConnectXcb(options.display);
  if (conn == nullptr) {
    // The keys are the user's to choose: the text names none of them.
    sessionWarning_ =
        "Горячие клавиши не работают: нет связи с X-сервером. Всё остальное в программе "
        "работает.";
    return;
  }
  conn_ = conn.release();  // disconnected by the destructor

  for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_)); it.rem != 0;
       xcb_screen_next(&it)) {
    roots_.push_back(it.data->root);
  }

  XcbPtr<xcb_xkb_use_extension_reply_t> xkb(xcb_xkb_use_extension_reply(
      conn_, xcb_xkb_use_extension(conn_, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
  if (xkb != nullptr && xkb->supported != 0) {
    xkbFirstEvent_ = xcb_get_extension_data(conn_, &xcb_xkb_id)->first_event;
    if (options.detectableAutoRepeat) {
      constexpr std::uint32_t kFlag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
      XcbPtr<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
          conn_, xcb_xkb_per_client_flags(conn_, XCB_XKB_ID_USE_CORE_KBD, kFlag, kFlag, 0, 0, 0),
          nullptr));
      detectableAutoRepeat_ = flags != nullptr && (flags->value & kFlag) != 0;
    }
    // A client that uses XKB no longer gets the core MappingNotify for a new
    // keymap (setxkbmap); it has to ask for the XKB events.
    constexpr std::uint16_t kEvents =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    xcb_xkb_select_events(conn_, XCB_XKB_ID_USE_CORE_KBD, kEvents, 0, kEvents, 0xFF, 0xFF, nullptr);
  }

  if (IsXwayland(conn_)) {
    sessionWarning_ =
        "Горячие клавиши в сеансе Wayland работают, только пока активно окно программы X11."
        " Всё остальное в программе работает.";
  }
  ReadKeyboard();
  xcb_flush(conn_);
}

// Reads what the grabs depend on: the keycodes of the keys and the modifier
// bits of Alt, Super, NumLock and ScrollLock.
void X11HotKeys::ReadKeyboard() {
  if (keySymbols_ != nullptr) xcb_key_symbols_free(keySymbols_);
  keySymbols_ = xcb_key_symbols_alloc(conn_);
  keymap_ = XkbKeymap::FromX11(conn_);

  XcbPtr<xcb_get_modifier_mapping_reply_t> mapping(
      xcb_get_modifier_mapping_reply(conn_, xcb_get_modifier_mapping(conn_), nullptr));
  altMask_ = ModifierMaskOf(mapping.get(), XK_Alt_L, 0);
  if (altMask_ == 0) altMask_ = ModifierMaskOf(mapping.get(), XK_Alt_R, XCB_MOD_MASK_1);
  superMask_ = ModifierMaskOf(mapping.get(), XK_Super_L, 0);
  if (superMask_ == 0) superMask_ = ModifierMaskOf(mapping.get(), XK_Super_R, XCB_MOD_MASK_4);
  const auto chordBits =
      static_cast<std::uint16_t>(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | altMask_ | superMask_);

  std::vector<std::uint16_t> locks;
  for (const std::uint16_t lock :
       {std::uint16_t{XCB_MOD_MASK_LOCK}, ModifierMaskOf(mapping.get(), XK_Num_Lock, 0),
        ModifierMaskOf(mapping.get(), XK_Scroll_Lock, 0)}) {
    // A lock sharing a bit with Ctrl, Alt, Shift or Super would turn the
    // grab into a different key combination.
    if (lock == 0 || (lock & chordBits) != 0 ||
        std::find(locks.begin(), locks.end(), lock) != locks.end()) {
      continue;
    }
    locks.push_back(lock);
  }
  lockMask_ = 0;
  lockCombinations_.assign(1, 0);
  for (const std::uint16_t lock : locks) {
    lockMask_ = static_cast<std::uint16_t>(lockMask_ | lock);
    const std::size_t count = lockCombinations_.size();
    for (std::size_t i = 0; i < count; ++i) {
      const auto combined = static_cast<std::uint16_t>(lockCombinations_[i] | lock);
      if (std::find(lockCombinations_.begin(), lockCombinations_.end(), combined) ==
          lockCombinations_.end()) {
        lockCombinations_.push_back(combined);
      }
    }
  }

  for (Slot& slot : slots_) Settle(slot);
}

// Chooses the chord to grab for the one asked for, on the keymap read last:
// where the keymap keeps the user from pressing it (a layout switch on
// Alt+Shift, a console switch), Win stands in for Ctrl+Alt if that can be
// pressed; otherwise nothing is grabbed.
X11HotKeys::Settled X11HotKeys::SettleChord(const KeyChord& asked) const {
  Settled settled{asked, ReachOf(keymap_.get(), asked), true};
  if (settled.reach == Reach::LayoutSwitch || settled.reach == Reach::ConsoleSwitch) {
    const std::optional<KeyChord> win = WinForCtrlAlt(asked);
    if (win && ReachOf(keymap_.get(), *win) == Reach::Reachable) {
      settled.chord = *win;
    } else {
      settled.pressable = false;
    }
  }
  return settled;
}

void X11HotKeys::Settle(Slot& slot) const {
  const Settled settled = SettleChord(slot.asked);
  slot.chord = settled.chord;
  slot.reach = settled.reach;
  slot.pressable = settled.pressable;
  ReadChord(slot);
}

// The slot's keycodes and modifier bits for its chord in the keyboard
// mapping read last.
void X11HotKeys::ReadChord(Slot& slot) const {
  const std::uint32_t keysym = KeysymOf(slot.chord.key);
  slot.keycodes = keysym != 0 ? KeycodesOf(keysym) : std::vector<xcb_keycode_t>{};
  std::uint16_t modifiers = 0;
  if ((slot.chord.modifiers & kCtrl) != 0) modifiers |= XCB_MOD_MASK_CONTROL;
  if ((slot.chord.modifiers & kAlt) != 0) modifiers |= altMask_;
  if ((slot.chord.modifiers & kShift) != 0) modifiers |= XCB_MOD_MASK_SHIFT;
  if ((slot.chord.modifiers & kWin) != 0) modifiers |= superMask_;
  slot.modifiers = modifiers;
}

// The keycodes giving `keysym` in the first group, unshifted or shifted
// (the first two columns of the core keyboard mapping); where none does (a
// letter when the first layout is Russian), those giving it in any group.
std::vector<xcb_keycode_t> X11HotKeys::KeycodesOf(std::uint32_t keysym) const {
  constexpr int kFirstGroupColumns = 2;
  constexpr int kColumns = 16;  // past the keycode's last one, no symbol
  const xcb_setup_t* setup = xcb_get_setup(conn_);
  std::vector<xcb_keycode_t> keycodes;
  for (const int columns : {kFirstGroupColumns, kColumns}) {
    for (unsigned code = setup->min_keycode; code <= setup->max_keycode; ++code) {
      const auto keycode = static_cast<xcb_keycode_t>(code);
      for (int column = 0; column < columns; ++column) {
        if (xcb_key_symbols_get_keysym(keySymbols_, keycode, column) == keysym &&
            !Contains(keycodes, keycode)) {
          keycodes.push_back(keycode);
        }
      }
    }
    if (!keycodes.empty()) break;
  }
  return keycodes;
}

// The modifier bit a key with `keysym` sets according to `mapping`;
// `fallback` when no modifier lists such a key.
std::uint16_t X11HotKeys::ModifierMaskOf(const xcb_get_modifier_mapping_reply_t* mapping,
                                         std::uint32_t keysym, std::uint16_t fallback) const {
  if (mapping == nullptr) return fallback;
  XcbPtr<xcb_keycode_t> keycodes(xcb_key_symbols_get_keycode(keySymbols_, keysym));
  if (keycodes == nullptr) return fallback;
  const xcb_keycode_t* modifierKeys = xcb_get_modifier_mapping_keycodes(mapping);
  const int perModifier = mapping->keycodes_per_modifier;
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int i = 0; i < perModifier; ++i) {
      const xcb_keycode_t code = modifierKeys[modifier * perModifier + i];
      if (code == 0) continue;
      for (const xcb_keycode_t* k = keycodes.get(); *k != XCB_NO_SYMBOL; ++k) {
        if (*k == code) return static_cast<std::uint16_t>(1U << modifier);
      }
    }
  }
  return fallback;
}

bool X11HotKeys::GrabSlot(Slot& slot) {
  UngrabSlot(slot);
  std::vector<std::pair<Grab, xcb_void_cookie_t>> attempts;
  for (const xcb_window_t root : roots_) {
    for (const xcb_keycode_t keycode : slot.keycodes) {
      for (const std::uint16_t locks : lockCombinations_) {
        const Grab grab{root, keycode, static_cast<std::uint16_t>(slot.modifiers | locks)};
        attempts.emplace_back(grab, xcb_grab_key_checked(conn_, 0, root, grab.modifiers, keycode,
                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
      }
    }
  }
  // All requests are sent before the first check waits, so this costs one
  // round trip.
  bool taken = false;
  for (const auto& [grab, cookie] : attempts) {
    XcbPtr<xcb_generic_error_t> error(xcb_request_check(conn_, cookie));
    if (error == nullptr) {
      slot.grabs.push_back(grab);
    } else if (error->error_code == XCB_ACCESS) {
      taken = true;
    }
  }
  if (taken) UngrabSlot(slot);
  xcb_flush(conn_);
  return !taken;
}

void X11HotKeys::UngrabSlot(Slot& slot) {
  for (const Grab& grab : slot.grabs) {
    xcb_ungrab_key(conn_, grab.keycode, grab.root, grab.modifiers);
  }
  slot.grabs.clear();
}

bool X11HotKeys::Register(HotKey key, const KeyChord& chord) {
  if (conn_ == nullptr) return true;
  Slot* const slot = SlotOf(key);
  if (slot == nullptr) return false;
  if (slot->wanted && slot->asked == chord && !slot->grabs.empty()) return true;
  // The old chord goes first, even when the new one cannot be had.
  UngrabSlot(*slot);
  slot->wanted = false;
  slot->registered = false;
  slot->asked = chord;
  Settle(*slot);
  const bool placed = Place(*slot);
  slot->registered = placed;
  // Told once all the keys are in: the next Dispatch.
  reportDue_ = true;
  return placed;
}

void X11HotKeys::Unregister(HotKey key) {
  Slot* const slot = SlotOf(key);
  if (conn_ == nullptr || slot == nullptr) return;
  UngrabSlot(*slot);
  slot->wanted = false;
  slot->registered = false;
  xcb_flush(conn_);
}

KeyChord X11HotKeys::StandIn(const KeyChord& chord) const {
  const Settled settled = SettleChord(chord);
  return settled.pressable ? settled.chord : chord;
}

std::string X11HotKeys::Unreachable(const KeyChord& chord) const {
  const Settled settled = SettleChord(chord);
  if (settled.reach == Reach::NoKey) return "такой клавиши нет на клавиатуре";
  if (settled.pressable) return {};
  return settled.reach == Reach::ConsoleSwitch ? "Ctrl+Alt+F1…F12 переключают консоли"
                                               : "Alt+Shift или Ctrl+Shift переключают раскладку";
}

X11HotKeys::Slot* X11HotKeys::SlotOf(HotKey key) {
  const auto slot =
      std::find_if(slots_.begin(), slots_.end(), [key](const Slot& s) { return s.key == key; });
  return slot == slots_.end() ? nullptr : &*slot;
}

// Grabs the slot's settled chord. False when another client holds it or
// another of this object's keys does. A chord the keymap lets no one press
// grabs nothing and is no failure: the keymap report tells why.
bool X11HotKeys::Place(Slot& slot) {
  if (!slot.pressable) return true;
  // Grabbing the same keys again from this connection would not fail but
  // take them over from the other key.
  for (const Slot& other : slots_) {
    if (&other != &slot && other.wanted && other.chord == slot.chord) return false;
  }
  if (!GrabSlot(slot)) return false;
  slot.wanted = true;
  return true;
}

std::string X11HotKeys::KeymapReport() const {
  bool layout = false, console = false, replaced = false, lost = false;
  std::string lines;
  for (const Slot& slot : slots_) {
    if (!slot.registered) continue;
    layout = layout || slot.reach == Reach::LayoutSwitch;
    console = console || slot.reach == Reach::ConsoleSwitch;
    replaced = replaced || (slot.pressable && slot.chord != slot.asked);
    lost = lost || !slot.pressable;
  }
  if (!layout && !console) return {};
  for (const HotKeyRow& row : kHotKeyRows) {
    const auto slot = std::find_if(slots_.begin(), slots_.end(),
                                   [&row](const Slot& s) { return s.key == row.key; });
    if (slot == slots_.end() || !slot->registered) continue;
    if (slot->pressable) {
      lines += FormatKeyChord(slot->chord, " + ") + " — " + std::string(row.description) + "\n";
    } else {
      lines += "не работает: " + FormatKeyChord(slot->asked, " + ") + " — " +
               std::string(row.description) + "\n";
    }
  }
  std::string text = "С этой раскладкой клавиатуры не все горячие клавиши можно нажать: ";
  if (layout) text += "Shift вместе с Alt или Ctrl переключает язык";
  if (layout && console) text += ", а ";
  if (console) text += "Ctrl+Alt+F1…F12 переключают консоли";
  text += ".";
  if (replaced) text += " Поэтому вместо Ctrl+Alt программа использует клавишу Win.";
  text += " Горячие клавиши:\n" + lines;
  if (lost) text += "Другое сочетание можно выбрать в окне «Горячие клавиши…» (Ctrl+K в окне программы).";
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void X11HotKeys::OnKeymapReport(std::function<void(const std::string&)> handler) {
  onKeymapReport_ = std::move(handler);
  reportDue_ = true;
}

void X11HotKeys::ReportKeymap() {
  reportDue_ = false;
  // With every key let go (the hot-key dialog is open) there is nothing to
  // tell, and what was told stands for when they come back.
  if (std::none_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.registered; })) {
    return;
  }
  std::string report = KeymapReport();
  if (report == keymapReport_) return;
  keymapReport_ = std::move(report);
  if (onKeymapReport_ && !keymapReport_.empty()) onKeymapReport_(keymapReport_);
}

void X11HotKeys::Regrab() {
  const std::vector<std::uint16_t> oldLocks = lockCombinations_;
  std::vector<std::tuple<std::vector<xcb_keycode_t>, std::uint16_t, bool>> old;
  for (const Slot& slot : slots_) old.emplace_back(slot.keycodes, slot.modifiers, slot.pressable);
  ReadKeyboard();
  // The server also announces a new keyboard each time keys come from
  // another device than the last (a second keyboard, XTEST); the grabs stay
  // as they are when nothing they depend on changed.
  bool changed = lockCombinations_ != oldLocks;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    changed = changed ||
              std::tie(slots_[i].keycodes, slots_[i].modifiers, slots_[i].pressable) != old[i];
  }
  if (changed) {
    // A key another client took in the meantime stays ungrabbed; registering
    // it again retries.
    for (Slot& slot : slots_) {
      if (!slot.registered) continue;
      UngrabSlot(slot);
      slot.wanted = false;
      static_cast<void>(Place(slot));
    }
    xcb_flush(conn_);
  }
  ReportKeymap();
}

int X11HotKeys::fd() const noexcept {
  return conn_ == nullptr ? -1 : xcb_get_file_descriptor(conn_);
}

bool X11HotKeys::ConnectionLost() {
  return conn_ == nullptr || xcb_connection_has_error(conn_) != 0;
}

xcb_generic_event_t* X11HotKeys::NextEvent() {
  if (pendingEvent_ != nullptr) return std::exchange(pendingEvent_, nullptr);
  return xcb_poll_for_event(conn_);
}

bool X11HotKeys::Dispatch() {
  if (ConnectionLost()) return false;
  for (;;) {
    while (XcbPtr<xcb_generic_event_t> event{NextEvent()}) Handle(event.get());
    if (!mappingChanged_ || ConnectionLost()) break;
    // One regrab for the burst of notifications a new keymap brings; its
    // round trips may queue more events, hence the loop.
    mappingChanged_ = false;
    Regrab();
  }
  xcb_flush(conn_);
  if (reportDue_) ReportKeymap();
  return !ConnectionLost();
}

void X11HotKeys::Handle(xcb_generic_event_t* event) {
  const std::uint8_t type = event->response_type & kEventTypeMask;
  switch (type) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
      const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
      HandleKey(type == XCB_KEY_PRESS, key->detail, key->time, key->state);
      return;
    }
    case XCB_MAPPING_NOTIFY: {
      const auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
      if (mapping->request != XCB_MAPPING_POINTER) mappingChanged_ = true;
      return;
    }
    default:
      break;
  }
  if (xkbFirstEvent_ && type == *xkbFirstEvent_) {
    // All XKB events share one event code; the second byte tells them apart.
    const auto xkbType = reinterpret_cast<const xcb_xkb_map_notify_event_t*>(event)->xkbType;
    if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY) {
      mappingChanged_ = true;
    }
  }
  // Errors of unchecked requests (an ungrab) need no handling.
}

// The key pressed as `keycode` with `state`: the chord's modifiers exactly,
// lock bits aside.
X11HotKeys::Slot* X11HotKeys::SlotFor(xcb_keycode_t keycode, std::uint16_t state) {
  const auto modifiers = static_cast<std::uint16_t>(state & kModifierBits & ~lockMask_);
  for (Slot& slot : slots_) {
    if (slot.wanted && slot.modifiers == modifiers && Contains(slot.keycodes, keycode)) {
      return &slot;
    }
  }
  return nullptr;
}

bool X11HotKeys::IsHotKeycode(xcb_keycode_t keycode) const {
  return std::any_of(slots_.begin(), slots_.end(), [keycode](const Slot& slot) {
    return slot.wanted && Contains(slot.keycodes, keycode);
  });
}

void X11HotKeys::HandleKey(bool press, xcb_keycode_t keycode, xcb_timestamp_t time,
                           std::uint16_t state) {
  if (!IsHotKeycode(keycode)) return;
  const auto held = std::find(held_.begin(), held_.end(), keycode);
  if (!press) {
    if (!detectableAutoRepeat_) {
      // The server repeats a held key as a release and a press with the same
      // timestamp, sent together.
      XcbPtr<xcb_generic_event_t> next{NextEvent()};
      if (next != nullptr && (next->response_type & kEventTypeMask) == XCB_KEY_PRESS) {
        const auto* nextKey = reinterpret_cast<const xcb_key_press_event_t*>(next.get());
        if (nextKey->detail == keycode && nextKey->time == time) return;
      }
      pendingEvent_ = next.release();
    }
    if (held != held_.end()) held_.erase(held);
    return;
  }
  // Checked first: a modifier let go while the key repeats must not make
  // the repeats another hot key.
  if (held != held_.end()) return;  // auto-repeat
  // The grabs already demand the chord's modifiers; while a grab is active
  // the whole keyboard comes here, so the state is checked again.
  Slot* slot = SlotFor(keycode, state);
  if (slot == nullptr) return;
  held_.push_back(keycode);
  if (onPressed_) onPressed_(slot->key);
}

}  // namespace tesmira
