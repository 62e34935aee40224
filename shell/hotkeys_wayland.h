// The program's global hot keys in a Wayland session, through the desktop
// portal (org.freedesktop.portal.GlobalShortcuts): Wayland lets no client
// grab keys, so the program asks the desktop for three shortcuts and the
// desktop decides which keys they get.
//
//   - One session per run, created with a fixed session_handle_token: KDE
//     names its shortcut component after it, so the keys the user sets in the
//     desktop's settings are found again at the next start.
//   - The shortcut list goes into CreateSession's options as well (KDE 5.27
//     to 6.1 register shortcuts only from there, and answer with them).
//     When that answer lacks them, BindShortcuts asks for them the standard
//     way; not before, since KDE 5.27's BindShortcuts opens System Settings.
//   - The chords of the settings are only wishes (preferred_trigger). Wayland
//     desktops turn Ctrl+Alt+F1-F12 into console switches, so such a chord
//     (the defaults among them) would be bound and never arrive: Win is
//     offered in place of Ctrl+Alt (Ctrl+Alt+Shift+F10 asks for
//     Win+Shift+F10).
//   - Activated runs `onPressed`; ShortcutsChanged updates what is bound.
//
// Register records the chord and always succeeds, so the window shows no
// "already in use" lines; the binding is asked for once the window has
// registered all its keys. Once the desktop has answered (or there is no
// portal) `onOutcome` gets the text that tells the user which keys work, or
// how to bind them.
//
//   PortalHotKeys keys([&](HotKey key, const std::string& token) { ... },
//                      [&](const std::string& text) { TellOnce(text); });
//   window.FormCreate();  // Register x3
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusMessage>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "window/key_chord.h"
#include "window/platform.h"

namespace tesmira {

// Whether a Wayland desktop takes `chord` for a console switch
// (Ctrl+Alt+F1...F12, with or without Shift and Win).
bool ConsoleSwitch(const KeyChord& chord);

// The XDG shortcut text the desktop is asked for: `chord` ("CTRL+ALT+
// SHIFT+D"), with Win in place of Ctrl+Alt for a console switch.
std::string PortalTrigger(const KeyChord& chord);

// One hot key as the desktop has bound it, for PortalReport.
struct BoundShortcut {
  HotKey key;
  std::string trigger;  // the desktop's trigger_description; empty: no key
  bool replaced;        // asked for with Win in place of the settings' Ctrl+Alt
};

// The text that tells the user which keys work, in `shortcuts`' order.
std::string PortalReport(const std::vector<BoundShortcut>& shortcuts);

class PortalHotKeys final : public QObject, public HotKeys {
  Q_OBJECT

 public:
  // `onPressed` gets the key and the activation token the desktop sent with
  // it (empty when none), for a window that is to come forward.
  using Pressed = std::function<void(HotKey, const std::string& activationToken)>;
  using Outcome = std::function<void(const std::string& text)>;

  PortalHotKeys(Pressed onPressed, Outcome onOutcome);
  ~PortalHotKeys() override;
  PortalHotKeys(const PortalHotKeys&) = delete;
  PortalHotKeys& operator=(const PortalHotKeys&) = delete;

  // Asks the desktop for the key, with `chord` as the wish; asking again for
  // the same chord asks nothing.
  [[nodiscard]] bool Register(HotKey key, const KeyChord& chord) override;
  // The desktop keeps its keys: nothing to let go of.
  void Unregister(HotKey key) override;
  // What the desktop has bound now, for the hot-key dialog, and where the
  // user changes it: the desktop's shortcut settings, or without a portal
  // session, a binding of its own to tesmira --trigger.
  std::optional<DesktopHotKeys> DesktopBound() const override;

  // The shortcut id the desktop knows a key by: its word in
  // window/hot_key_table.h, as tesmira --trigger names it.
  static const char* ShortcutId(HotKey key);

 private Q_SLOTS:
  void OnResponse(const QDBusMessage& message);
  void OnActivated(const QDBusMessage& message);
  void OnShortcutsChanged(const QDBusMessage& message);

 private:
  struct Wanted {
    HotKey key;
    KeyChord chord;  // as the settings have it
  };
  using Continuation = std::function<void(unsigned response, const QVariantMap& results)>;

  void Bind();
  void Request(const QString& method, QList<QVariant> arguments, QVariantMap options,
               Continuation then);
  void SessionCreated(unsigned response, const QVariantMap& results);
  void TakeBound(const QVariant& shortcuts);
  void Finish(std::string text);
  std::string Report() const;  // PortalReport of what is bound now
  QVariant ShortcutList() const;

  Pressed onPressed_;
  Outcome onOutcome_;
  std::vector<Wanted> wanted_;
  bool bindScheduled_ = false;
  bool told_ = false;
  QString session_;
  std::map<std::string, std::string> bound_;  // id -> trigger_description
  std::map<QString, Continuation> pending_;   // request path -> what follows
  unsigned requests_ = 0;
};

}  // namespace tesmira
