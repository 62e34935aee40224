// The Linux desktop session, decided once at start, and the services the
// window logic gets for it. Nothing else in the program asks the environment
// or Qt's platform which session it runs in.
//
//   - X11: the program's own key grabs (shell/hotkeys_x11), the selections
//     read with a deadline, the paste of "вставлять сразу", the user's window
//     given back after a hot key's message box.
//   - Wayland with the compositor's data control: the portal's hot keys
//     (shell/hotkeys_wayland), the selections read and written without the
//     focus (shell/data_control_wayland); no paste, no keystrokes.
//   - Wayland without data control (GNOME): the portal's hot keys, and the
//     selections readable only with the window focused, so the selection
//     says the logic must bring the window forward first
//     (Selection::FocusNeeded).
//
// Qt may talk X11 in a Wayland session too (Xwayland, without Qt's Wayland
// plugin): then the clipboard is read over X11 as well.
//
//   QApplication app(argc, argv);
//   LinuxSession session([&view](const std::string& text) { view.TellOnce(text); });
//   MainWindow logic(view, {clock, session.clipboard(), storage, autoStart,
//                           session.hotKeys(), session.selection(), session.foreground()});
//   session.DeliverHotKeys([&logic](HotKey key) { logic.HotKeyPressed(key); });
//
// A hot key, whichever way it comes (a grab, the portal, Press for a request
// of another copy), reaches the handler from the event loop, after what runs
// now: never inside a connection's own dispatching.
#pragma once

#include <QtCore/QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/clipboard_linux.h"
#include "window/platform.h"

class QSocketNotifier;

namespace tesmira {

class WaylandDataControl;
class X11HotKeys;

enum class SessionKind {
  X11,
  WaylandDataControl,  // Wayland with ext_data_control or wlr_data_control
  WaylandFocusOnly,    // Wayland without: the selections only while focused
};

class QtClock final : public Clock {
 public:
  CalendarDate Today() const override;
};

// Leaves the focus where the desktop puts it after a message box.
class NoForeground final : public Foreground {
 public:
  void Remember() override {}
  void GiveBack() override {}
};

class LinuxSession {
 public:
  using Tell = std::function<void(const std::string& text)>;

  // After the QApplication. `tellOnce` gets what the session's hot keys and
  // selections allow, to be told once ever (the portal's keys, a keyboard
  // layout that keeps chords from being pressed).
  explicit LinuxSession(Tell tellOnce);
  ~LinuxSession();
  LinuxSession(const LinuxSession&) = delete;
  LinuxSession& operator=(const LinuxSession&) = delete;

  SessionKind kind() const noexcept { return kind_; }
  // Whether Qt talks to an X server (an X11 session, or Xwayland).
  bool qtOnX11() const noexcept { return qtOnX11_; }

  Clipboard& clipboard() noexcept { return clipboard_; }
  Selection& selection() noexcept { return selection_; }
  HotKeys& hotKeys() noexcept { return *hotKeys_; }
  Foreground& foreground() noexcept { return *foreground_; }

  // The chord key of a key pressed in the program's own windows, by the
  // keycode of Qt's event (QKeyEvent::nativeScanCode()): the key the X11 hot
  // keys grab for it, whichever layout is active (shell/keymap_x11.h's
  // KeyOfKeycode). Nothing where the program grabs no keys itself (Wayland's
  // desktop binds them) or Qt's keycodes are not the X server's.
  std::optional<Key> KeyOf(std::uint32_t keycode) const;

  // Hot keys that cannot work here (no X server, Xwayland, a build without
  // them), for the user once a run; empty when they work.
  const std::string& hotKeysWarning() const noexcept { return hotKeysWarning_; }

  // Where the hot keys go from now on.
  void DeliverHotKeys(std::function<void(HotKey)> handler) { handler_ = std::move(handler); }
  // A hot key's work asked for by other means (tesmira --trigger), delivered
  // as the keys are.
  void Press(HotKey key);

 private:
  void MakeX11HotKeys();
  void ListenToDataControl();

  bool qtOnX11_;
  bool wayland_;
  Tell tellOnce_;
  QObject alive_;  // posted keys run only while this lives
  std::function<void(HotKey)> handler_;
  std::unique_ptr<WaylandDataControl> dataControl_;  // null outside Wayland, or without it
  SessionKind kind_;
  std::unique_ptr<QSocketNotifier> dataControlEvents_;
  QtClipboard clipboard_;
  LinuxSelection selection_;
  std::unique_ptr<Foreground> foreground_;
  std::unique_ptr<HotKeys> hotKeys_;
  X11HotKeys* x11HotKeys_ = nullptr;  // hotKeys_, when they are the X11 ones
  std::unique_ptr<QSocketNotifier> keyEvents_;
  std::string hotKeysWarning_;
};

}  // namespace tesmira
