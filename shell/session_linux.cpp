#include "shell/session_linux.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QMetaObject>
#include <QtCore/QSocketNotifier>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <algorithm>
#include <cstdint>
#include <utility>

#include "shell/hotkeys_wayland.h"

#ifdef TESMIRA_HAVE_X11_SELECTIONS
#include "shell/foreground_x11.h"
#include "shell/hotkeys_x11.h"
#endif
#ifdef TESMIRA_HAVE_WAYLAND_DATA_CONTROL
#include "shell/data_control_wayland.h"
#endif

namespace tesmira {

#ifndef TESMIRA_HAVE_WAYLAND_DATA_CONTROL
class WaylandDataControl {};
#endif

namespace {

// A Wayland session, whether Qt talks Wayland or X11 through Xwayland: X11
// key grabs there see only the keys typed into X11 windows.
bool WaylandSession() {
  if (QGuiApplication::platformName() == QLatin1String("wayland")) return true;
  return !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

// The compositor's data control, when it offers one.
std::unique_ptr<WaylandDataControl> OpenDataControl(bool wayland) {
#ifdef TESMIRA_HAVE_WAYLAND_DATA_CONTROL
  if (!wayland) return nullptr;
  auto dataControl = std::make_unique<WaylandDataControl>();
  if (dataControl->available()) return dataControl;
#else
  (void)wayland;
#endif
  return nullptr;
}

SessionKind KindOf(bool wayland, const WaylandDataControl* dataControl) {
  if (!wayland) return SessionKind::X11;
  return dataControl != nullptr ? SessionKind::WaylandDataControl : SessionKind::WaylandFocusOnly;
}

// Hot keys that register nothing and never fire, for a build without the X11
// hot keys (no xcb development files): the window works without them. As
// with X11HotKeys in a session without X11, Register adds no "already in
// use" lines; the session's warning explains.
class NoHotKeys final : public HotKeys {
 public:
  [[nodiscard]] bool Register(HotKey, const KeyChord&) override { return true; }
  void Unregister(HotKey) override {}
};

// The window the user worked in before a hot key: where Qt talks X11, the
// window manager's active window, given back after a hot key's message box;
// this program's own windows (the main window, its message boxes, menus and
// tray icon) are left as they are. Elsewhere the desktop decides where the
// focus goes.
std::unique_ptr<Foreground> MakeForeground(bool qtOnX11) {
#ifdef TESMIRA_HAVE_X11_SELECTIONS
  if (qtOnX11) {
    return std::make_unique<X11Foreground>([](std::uint32_t id) {
      const QWindowList windows = QGuiApplication::allWindows();
      return std::any_of(windows.begin(), windows.end(), [id](const QWindow* window) {
        return window->handle() != nullptr && window->winId() == id;
      });
    });
  }
#else
  (void)qtOnX11;
#endif
  return std::make_unique<NoForeground>();
}

// Watches `fd` for what `dispatch` reads off it, also before the event loop
// sleeps: requests that wait for an answer may read events off the socket
// without handling them. `dispatch` answers false once the connection is
// lost, which ends the watch.
std::unique_ptr<QSocketNotifier> Watch(int fd, std::function<bool()> dispatch) {
  auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  const auto handle = [watched = notifier.get(), dispatch = std::move(dispatch)] {
    if (watched->isEnabled() && !dispatch()) watched->setEnabled(false);
  };
  QObject::connect(notifier.get(), &QSocketNotifier::activated, handle);
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                   notifier.get(), handle);
  return notifier;
}

}  // namespace

CalendarDate QtClock::Today() const {
  const QDate today = QDate::currentDate();
  return {today.day(), today.month(), today.year()};
}

LinuxSession::LinuxSession(Tell tellOnce)
    : qtOnX11_(QGuiApplication::platformName() == QLatin1String("xcb")),
      wayland_(WaylandSession()),
      tellOnce_(std::move(tellOnce)),
      dataControl_(OpenDataControl(wayland_)),
      kind_(KindOf(wayland_, dataControl_.get())),
      clipboard_(dataControl_.get(), qtOnX11_),
      selection_(clipboard_, wayland_),
      foreground_(MakeForeground(qtOnX11_)) {
  ListenToDataControl();
  if (wayland_) {
    // The desktop binds the keys (or the user binds tesmira --trigger).
    hotKeys_ = std::make_unique<PortalHotKeys>(
        [this](HotKey key, const std::string& activationToken) {
          // The desktop's leave for the window to take the focus.
          if (!activationToken.empty()) {
            qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activationToken));
          }
          Press(key);
        },
        tellOnce_);
    return;
  }
  MakeX11HotKeys();
}

LinuxSession::~LinuxSession() = default;

std::optional<Key> LinuxSession::KeyOf(std::uint32_t keycode) const {
  if (x11HotKeys_ == nullptr || !qtOnX11_) return std::nullopt;
#ifdef TESMIRA_HAVE_X11_SELECTIONS
  return x11HotKeys_->KeyOf(keycode);
#else
  (void)keycode;
  return std::nullopt;
#endif
}

void LinuxSession::Press(HotKey key) {
  QMetaObject::invokeMethod(
      &alive_,
      [this, key] {
        if (handler_) handler_(key);
      },
      Qt::QueuedConnection);
}

// Other programs ask for the clipboard's words while this one idles.
void LinuxSession::ListenToDataControl() {
#ifdef TESMIRA_HAVE_WAYLAND_DATA_CONTROL
  if (dataControl_ == nullptr) return;
  dataControlEvents_ = Watch(
      dataControl_->fd(), [dataControl = dataControl_.get()] { return dataControl->Dispatch(); });
#endif
}

void LinuxSession::MakeX11HotKeys() {
#ifdef TESMIRA_HAVE_X11_SELECTIONS
  auto x11 = std::make_unique<X11HotKeys>([this](HotKey key) { Press(key); });
  hotKeysWarning_ = x11->sessionWarning();
  // A layout switch on Alt+Shift, say, that keeps the keys from being
  // pressed: which keys stand in, told once ever.
  x11->OnKeymapReport(tellOnce_);
  if (x11->fd() >= 0)
    keyEvents_ = Watch(x11->fd(), [keys = x11.get()] { return keys->Dispatch(); });
  x11HotKeys_ = x11.get();
  hotKeys_ = std::move(x11);
#else
  hotKeysWarning_ =
      "Горячие клавиши не работают: программа собрана без них. Всё остальное в программе "
      "работает.";
  hotKeys_ = std::make_unique<NoHotKeys>();
#endif
}

}  // namespace tesmira
