// The program's global hot keys on an X11 desktop: each one a chord of
// window/key_chord.h (window/hot_key_table.h's defaults unless the settings
// say otherwise), grabbed on the root window over a connection of their own.
//
// What makes an X11 key grab behave like a Windows hot key:
//
//   - A passive grab matches the modifier state exactly, lock modifiers
//     included: grabbed only as Ctrl+Alt+Shift, the key stops working the
//     moment NumLock is on. Every combination of CapsLock, NumLock and
//     ScrollLock is grabbed as well. Alt, Win (Super), NumLock and ScrollLock
//     are no fixed modifier bits; their bits are looked up in the modifier
//     mapping (Mod1 and Mod4 when no key gives Alt or Super).
//   - Keys are grabbed by keycode: every keycode that gives the key's keysym
//     (F10, q, 1, Insert...) in the first keyboard group, or in any group
//     when the first has none (letters, with Russian first). The same physical
//     key then works with any layout active (a Russian one included), and
//     incoming events are matched on keycode and the chord's modifiers, with
//     the lock bits and the active group the state also carries left out.
//     Ctrl+Alt+F9 does not fire for Ctrl+Alt+Shift+F9, nor the other way.
//   - A held key repeats. This connection asks the XKB extension for
//     detectable auto-repeat, so a held key sends presses with no releases in
//     between; servers without it send release/press pairs with one
//     timestamp, which are recognised and dropped. Either way, holding the
//     keys down calls `onPressed` once.
//   - A key another client has grabbed in any of those combinations is
//     reported as taken (the server answers the grab with BadAccess); the
//     combinations already grabbed for it are released again.
//   - When the keyboard mapping changes (a new layout set, xmodmap, another
//     keyboard plugged in), keycodes and lock bits are read again and the keys
//     grabbed anew.
//
// Without an X server (a Wayland session with no DISPLAY, or a connection
// that fails) nothing is grabbed: Register reports success, so the window
// shows no "already in use" lines, and sessionWarning() holds the text to show
// the user once. Under Xwayland the grabs are made, but they only see keys
// typed into X11 windows; sessionWarning() says so too.
//
// Wiring into a Qt program (the connection is separate from Qt's own, which
// may not even be an X11 one):
//
//   X11HotKeys hotKeys([&](tesmira::HotKey key) { window.HotKeyPressed(key); });
//   if (!hotKeys.sessionWarning().empty()) ShowOnce(hotKeys.sessionWarning());
//   if (hotKeys.fd() >= 0) {
//     auto* notifier = new QSocketNotifier(hotKeys.fd(), QSocketNotifier::Read, parent);
//     auto dispatch = [&hotKeys, notifier] {
//       if (!hotKeys.Dispatch()) notifier->setEnabled(false);  // server gone
//     };
//     QObject::connect(notifier, &QSocketNotifier::activated, dispatch);
//     QObject::connect(QAbstractEventDispatcher::instance(),
//                      &QAbstractEventDispatcher::aboutToBlock, dispatch);
//   }
//
// aboutToBlock is needed because requests such as Register read the socket
// while waiting for their answers, and may leave events queued in the
// connection that no longer make the socket readable. Dispatch is cheap when
// nothing is queued. `onPressed` runs inside Dispatch; it may open a modal
// dialog whose event loop calls Dispatch again, which is safe.
//
// All calls are made from one thread.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/keymap_x11.h"
#include "window/key_chord.h"
#include "window/platform.h"

struct _XCBKeySymbols;  // xcb_key_symbols_t of <xcb/xcb_keysyms.h>

namespace tesmira {

class X11HotKeys : public HotKeys {
 public:
  struct Options {
    // The X display to connect to; empty means $DISPLAY.
    std::string display;
    // Off only to exercise the release/press-pair path on servers that
    // support detectable auto-repeat.
    bool detectableAutoRepeat = true;
  };

  // Connects to the display. Never throws for a missing or failing server:
  // see available() and sessionWarning().
  explicit X11HotKeys(std::function<void(HotKey)> onPressed);
  X11HotKeys(std::function<void(HotKey)> onPressed, Options options);
  ~X11HotKeys() override;
  X11HotKeys(const X11HotKeys&) = delete;
  X11HotKeys& operator=(const X11HotKeys&) = delete;

  // Grabs `chord` as `key` on every root window, releasing the chord `key`
  // had before. Where the keymap keeps the user from pressing the chord (a
  // layout switch on Alt+Shift or Ctrl+Shift, a console switch on Ctrl+Alt+F1
  // to F12: shell/keymap_x11.h), Win+... stands in for Ctrl+Alt+...; a chord
  // with no such stand-in grabs nothing, and KeymapReport() says so. False
  // when another client holds the chord grabbed in any lock combination, or
  // another of this object's keys does; `key` is then left without a grab.
  // True when `key` already holds the chord, and when there is no X server
  // to grab on (see sessionWarning()). A key the keyboard does not have (no
  // keycode gives its keysym) grabs nothing until a new keyboard mapping
  // brings it.
  [[nodiscard]] bool Register(HotKey key, const KeyChord& chord) override;
  // Lets go of the chord `key` holds, as Register does of the old one.
  void Unregister(HotKey key) override;
  // The chord Register grabs for `chord`: Win+... where it stands in for
  // Ctrl+Alt+..., else `chord` itself.
  KeyChord StandIn(const KeyChord& chord) const override;
  // Why the keymap keeps the user from pressing `chord` with no stand-in
  // either, or the keyboard has no key for it; empty when it can be pressed.
  std::string Unreachable(const KeyChord& chord) const override;

  // What the keymap does to the keys registered: which chord stands in for
  // which and why, or which cannot be pressed at all; empty when each is
  // grabbed as asked. The keymap is read again when it changes (setxkbmap,
  // a desktop that sets the layouts after the program started).
  std::string KeymapReport() const;
  // `handler` gets KeymapReport() whenever it changes to a new non-empty
  // text, from Dispatch: the keys registered one after another are told
  // together.
  void OnKeymapReport(std::function<void(const std::string&)> handler);

  // The chord key of the key with `keycode` on the keymap read last
  // (KeyOfKeycode): a key pressed in a window is named as Register grabs it,
  // whichever layout is active.
  std::optional<Key> KeyOf(std::uint32_t keycode) const {
    return KeyOfKeycode(keymap_.get(), keycode);
  }

  // Whether the grabs can work: connected to an X server.
  bool available() const noexcept { return conn_ != nullptr; }

  // A sentence for the user when the hot keys do not work (or work only in
  // part) in this session; empty otherwise. Show it once.
  const std::string& sessionWarning() const noexcept { return sessionWarning_; }

  // The connection's socket, to be watched for reading; -1 without one.
  int fd() const noexcept;

  // Handles every event that has arrived, calling `onPressed` for hot keys.
  // Never blocks. False once the connection to the server is lost (the
  // socket then stays readable at end of file: stop watching it).
  bool Dispatch();

 protected:
  // The connection, for a subclass that makes requests of its own on it (a
  // test's round trip); nullptr without a server.
  xcb_connection_t* connection() const noexcept { return conn_; }

 private:
  struct Grab {
    xcb_window_t root;
    xcb_keycode_t keycode;
    std::uint16_t modifiers;
  };
  struct Slot {
    HotKey key;
    bool registered = false;      // Register was called and succeeded
    bool wanted = false;          // registered and grabbed
    KeyChord asked{};             // the one Register last asked for
    KeyChord chord{};             // the one grabbed for it
    Reach reach = Reach::Reachable;  // the asked chord's on the keymap
    bool pressable = true;        // false: nothing stands in for it
    std::uint16_t modifiers = 0;  // the chord's modifier bits, locks left out
    std::vector<xcb_keycode_t> keycodes{};
    std::vector<Grab> grabs{};
  };

  void Connect(const Options& options);
  void ReadKeyboard();
  void ReadChord(Slot& slot) const;
  struct Settled {
    KeyChord chord;  // the one to grab
    Reach reach;     // the asked chord's on the keymap
    bool pressable;  // false: nothing stands in for it
  };
  Settled SettleChord(const KeyChord& asked) const;
  void Settle(Slot& slot) const;
  Slot* SlotOf(HotKey key);
  bool Place(Slot& slot);
  void ReportKeymap();
  std::vector<xcb_keycode_t> KeycodesOf(std::uint32_t keysym) const;
  std::uint16_t ModifierMaskOf(const xcb_get_modifier_mapping_reply_t* mapping,
                               std::uint32_t keysym, std::uint16_t fallback) const;
  bool GrabSlot(Slot& slot);
  void UngrabSlot(Slot& slot);
  void Regrab();
  xcb_generic_event_t* NextEvent();
  void Handle(xcb_generic_event_t* event);
  void HandleKey(bool press, xcb_keycode_t keycode, xcb_timestamp_t time, std::uint16_t state);
  Slot* SlotFor(xcb_keycode_t keycode, std::uint16_t state);
  bool IsHotKeycode(xcb_keycode_t keycode) const;
  bool ConnectionLost();

  std::function<void(HotKey)> onPressed_;
  std::string sessionWarning_;
  xcb_connection_t* conn_ = nullptr;
  _XCBKeySymbols* keySymbols_ = nullptr;
  XkbKeymap keymap_;
  std::string keymapReport_;
  std::function<void(const std::string&)> onKeymapReport_;
  bool reportDue_ = false;
  std::vector<xcb_window_t> roots_;
  std::optional<std::uint8_t> xkbFirstEvent_;
  bool detectableAutoRepeat_ = false;
  bool mappingChanged_ = false;

  std::uint16_t altMask_ = XCB_MOD_MASK_1;
  std::uint16_t superMask_ = XCB_MOD_MASK_4;
  std::uint16_t lockMask_ = 0;  // every lock bit grabbed
  std::vector<std::uint16_t> lockCombinations_{0};

  std::vector<Slot> slots_;
  std::vector<xcb_keycode_t> held_;              // hot keys down, for auto-repeat
  xcb_generic_event_t* pendingEvent_ = nullptr;  // read ahead, not yet handled
};

}  // namespace tesmira
