// tesmira: the Linux program. The single-instance check runs before Qt
// starts its GUI: a second copy needs no display connection to hand over
// and leave.
//
// The program ends by its window's closing (FormClose saves and reports), or
// by a termination signal or the session's end (SessionEnding saves,
// silently); either way through the event loop.
#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QMetaObject>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtGui/QSessionManager>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/linux/app_icon.h"
#include "app/linux/linux_services.h"
#include "app/linux/qt_main_view.h"
#include "app/linux/qt_tray_icon.h"
#include "app/linux/x11_desktop.h"
#include "shell/autostart_xdg.h"
#include "shell/single_instance_linux.h"
#include "shell/stop_signals_linux.h"
#include "window/main_window.h"
#include "window/settings_storage.h"

// The X11 library of shell/ (hot keys, the user's window given back).
#ifdef TESMIRA_HAVE_X11_HOTKEYS
#include "shell/foreground_x11.h"
#include "shell/hotkeys_x11.h"
#endif

namespace {

// The running program's own path, for the logon entry.
std::string ProgramPath(const char* argv0) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return self.string();
  return std::filesystem::absolute(argv0, error).string();
}

std::filesystem::path SettingsPath() {
  const std::filesystem::path dir = tesmira::XdgConfigHome() / "tesmira";
  std::error_code error;
  std::filesystem::create_directories(dir, error);  // a failure shows when saving
  return dir / "tesmira.ini";
}

// Another copy asked to come forward: take over its launch feedback and its
// right to the focus, then restore.
void ComeForward(tesmira::MainWindow& logic, const tesmira::ActivationRequest& request) {
  // Qt's Wayland window takes the focus with the token in this variable.
  if (!request.activationToken.empty()) {
    qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(request.activationToken));
  }
  tesmira::CompleteStartupNotification(request.startupId);
  logic.PMShowClick();
}

// The window the user worked in before a hot key: on X11 the window
// manager's active window, given back after a hot key's message box. Elsewhere
// the desktop decides where the focus goes.
std::unique_ptr<tesmira::Foreground> MakeForeground() {
#ifdef TESMIRA_HAVE_X11_HOTKEYS
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    // This program's windows (the main window, its message boxes, menus and
    // tray icon) are left as they are.
    return std::make_unique<tesmira::X11Foreground>([](std::uint32_t id) {
      const QWindowList windows = QGuiApplication::allWindows();
      return std::any_of(windows.begin(), windows.end(), [id](const QWindow* window) {
        return window->handle() != nullptr && window->winId() == id;
      });
    });
  }
#endif
  return std::make_unique<tesmira::NoForeground>();
}

int Run(int argc, char** argv) {
  std::unique_ptr<tesmira::InstanceGuard> guard;
  if (const auto paths = tesmira::DefaultInstancePaths()) {
    tesmira::InstanceClaim claim =
        tesmira::ClaimInstance(*paths, tesmira::RequestFromEnvironment());
    if (claim.role == tesmira::InstanceRole::Secondary) {
      std::fputs("Приложение уже запущено!\n", stderr);
      return 0;
    }
    guard = std::move(claim.guard);
  }

  // From here a termination signal waits for the event loop, which saves the
  // settings and ends the program.
  tesmira::StopSignals stopSignals;

  QApplication app(argc, argv);
  // The window may be hidden in the notification area while a message box
  // closes; only closing the window itself ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  QGuiApplication::setDesktopFileName(QStringLiteral("tesmira"));
  const QIcon icon = tesmira::AppIcon();
  QApplication::setWindowIcon(icon);

  tesmira::QtMainView view;
  tesmira::QtClock clock;
  tesmira::QtClipboard clipboard;
  tesmira::LinuxSelection selection(clipboard);
  tesmira::FileSettingsStorage settingsStorage(SettingsPath());
  tesmira::XdgAutoStart autoStart(tesmira::XdgAutoStart::DefaultEntryPath(),
                                  ProgramPath(argc > 0 ? argv[0] : "tesmira"));

  tesmira::MainWindow* logicForKeys = nullptr;
  // Handled after what the window is doing now, never inside the hot-key
  // connection's own dispatching, nor inside a paste that waits for its
  // window.
  const auto onHotKey = [&view, &selection, &logicForKeys](tesmira::HotKey key) {
    QMetaObject::invokeMethod(
        &view,
        [&selection, &logicForKeys, key] {
          selection.AfterPaste([&logicForKeys, key] {
            if (logicForKeys != nullptr) logicForKeys->HotKeyPressed(key);
          });
        },
        Qt::QueuedConnection);
  };
#ifdef TESMIRA_HAVE_X11_HOTKEYS
  tesmira::X11HotKeys hotKeys(onHotKey);
  std::unique_ptr<QSocketNotifier> keyEvents;
  if (hotKeys.fd() >= 0) {
    keyEvents = std::make_unique<QSocketNotifier>(hotKeys.fd(), QSocketNotifier::Read);
    const auto dispatch = [&hotKeys, &keyEvents] {
      if (keyEvents->isEnabled() && !hotKeys.Dispatch()) keyEvents->setEnabled(false);
    };
    QObject::connect(keyEvents.get(), &QSocketNotifier::activated, dispatch);
    // Requests that wait for an answer may read events off the socket
    // without handling them; look before the loop sleeps.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     keyEvents.get(), dispatch);
  }
#else
  (void)onHotKey;
  tesmira::NoHotKeys hotKeys;
#endif
  const std::unique_ptr<tesmira::Foreground> foreground = MakeForeground();
  tesmira::MainWindow logic(
      view, {clock, clipboard, settingsStorage, autoStart, hotKeys, selection, *foreground});
  logicForKeys = &logic;
  view.SetLogic(logic);

  tesmira::QtTrayIcon tray(logic, icon);
  view.SetMinimizeToTray([&tray] { return tray.TakeWindow(); });

  std::unique_ptr<QSocketNotifier> knock;
  if (guard != nullptr && guard->listenFd() >= 0) {
    knock = std::make_unique<QSocketNotifier>(guard->listenFd(), QSocketNotifier::Read);
    QObject::connect(knock.get(), &QSocketNotifier::activated, [&guard, &logic] {
      while (const auto request = guard->AcceptRequest()) ComeForward(logic, *request);
    });
  }

  std::unique_ptr<QSocketNotifier> stopRequest;
  if (stopSignals.fd() >= 0) {
    stopRequest = std::make_unique<QSocketNotifier>(stopSignals.fd(), QSocketNotifier::Read);
    QObject::connect(stopRequest.get(), &QSocketNotifier::activated, [&stopSignals, &logic, &view] {
      if (stopSignals.Take() == 0) return;
      logic.SessionEnding();
      view.EndQuietly();
    });
  }
#ifndef QT_NO_SESSIONMANAGER
  // Logoff or shutdown: the settings are saved before the session asks the
  // program to end; the user may still cancel, so the program stays.
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
  // Qt 5 would close every window here, as Qt 6 no longer does: the window's
  // closing would end the program even when the logoff is cancelled.
  QGuiApplication::setFallbackSessionManagementEnabled(false);
#endif
  QObject::connect(&app, &QGuiApplication::commitDataRequest,
                   [&logic](QSessionManager&) { logic.SessionEnding(); });
#endif

  view.Create();
  view.show();
  // Windows activates a window as it shows it, and the hot keys are
  // registered then. Here the window manager activates it later, or never
  // (none running, focus-stealing prevention): the first showing counts.
  QTimer::singleShot(0, &view, [&logic] { logic.FormActivate(); });
  // Hot keys that cannot work here (a session without X11 grabs, such as
  // Wayland, or a build without them): said once, with the window open.
  if (!hotKeys.sessionWarning().empty()) {
    QTimer::singleShot(0, &view, [&view, &hotKeys] { view.ShowMessage(hotKeys.sessionWarning()); });
  }
#ifdef TESMIRA_START_PROBE
  // Start-up measurement: end as soon as the shown window has been handled.
  QTimer::singleShot(0, &app, &QCoreApplication::quit);
#endif
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tesmira: %s\n", failure.what());
  }
  return 1;
}
