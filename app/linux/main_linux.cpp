// tesmira: the Linux program. The single-instance check runs before Qt
// starts its GUI: a second copy needs no display connection to hand over
// and leave.
//
// The program ends by its window's closing (FormClose saves and reports), or
// by a termination signal or the session's end (SessionEnding saves,
// silently); either way through the event loop.
//
// tesmira --trigger selection|clipboard|restore hands a hot key's work to the
// running copy and ends once that copy has taken it: for desktops that keep
// the keys to themselves (Wayland) and bind them to a command. With no copy
// running, the program forks: the child becomes the running copy, started in
// the notification area without showing its window, and the parent hands the
// request to it as to any running copy.
#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QEventLoop>
#include <QtCore/QMetaObject>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtGui/QSessionManager>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>

#include "app/linux/app_icon.h"
#include "app/linux/linux_services.h"
#include "app/linux/portal_hot_keys.h"
#include "app/linux/qt_main_view.h"
#include "app/linux/qt_tray_icon.h"
#include "app/linux/said_once.h"
#include "app/linux/x11_desktop.h"
#include "base/version.h"
#include "shell/autostart_xdg.h"
#include "shell/command_line_linux.h"
#include "shell/single_instance_linux.h"
#include "shell/stop_signals_linux.h"
#include "window/main_window.h"
#include "window/settings_storage.h"

// The X11 library of shell/ (hot keys, the user's window given back).
#ifdef TESMIRA_HAVE_X11_HOTKEYS
#include "shell/foreground_x11.h"
#include "shell/hotkeys_x11.h"
#endif
#ifdef TESMIRA_HAVE_WAYLAND_DATA_CONTROL
#include "shell/data_control_wayland.h"
#endif

namespace {

// The running program's own path, for the logon entry.
std::string ProgramPath(const char* argv0) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return self.string();
  return std::filesystem::absolute(argv0, error).string();
}

std::filesystem::path ConfigDir() {
  const std::filesystem::path dir = tesmira::XdgConfigHome() / "tesmira";
  std::error_code error;
  std::filesystem::create_directories(dir, error);  // a failure shows when saving
  return dir;
}

// A Wayland session, whether Qt talks Wayland or X11 through Xwayland: X11
// key grabs there see only the keys typed into X11 windows.
bool WaylandSession() {
  if (QGuiApplication::platformName() == QLatin1String("wayland")) return true;
  const QByteArray display = qgetenv("WAYLAND_DISPLAY");
  return !display.isEmpty();
}

// Without the compositor's data control (GNOME) the selection of another
// program cannot be read: the hot keys bring the window forward and convert
// the clipboard's text, which Qt reads once the window has the focus.
constexpr const char* kNoDataControl =
    "На этом рабочем столе программа не может прочитать выделенный текст другой программы: "
    "он не даёт доступа к выделению и буферу обмена без фокуса (протокола data-control в нём "
    "нет). Поэтому по горячим клавишам окно Tesmira выходит вперёд и переводит в слова дату "
    "из буфера обмена: скопируйте её (Ctrl+C) перед нажатием.";

// Waits, with user input held back, until one of the program's windows has
// the focus; gives up after `limit`.
void WaitForFocus(std::chrono::milliseconds limit) {
  if (QGuiApplication::focusWindow() != nullptr) return;
  QEventLoop loop;
  QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &loop, [&loop](QWindow* window) {
    if (window != nullptr) loop.quit();
  });
  QTimer::singleShot(static_cast<int>(limit.count()), &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Another copy asked for something: take over its launch feedback and its
// right to the focus, which the window may use next.
void TakeLaunchFeedback(const tesmira::ActivationRequest& request) {
  // Qt's Wayland window takes the focus with the token in this variable.
  if (!request.activationToken.empty()) {
    qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(request.activationToken));
  }
  tesmira::CompleteStartupNotification(request.startupId);
}

// A copy started by --trigger may wait for the program's start-up
// (Qt, the settings, the tray) before its request is answered.
constexpr auto kTriggerPatience = std::chrono::milliseconds(15000);

// Says why --trigger failed; exit status 1.
int TriggerFailed(const char* why) {
  std::fprintf(stderr, "tesmira: %s\n", why);
  return 1;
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

// Shows the window, or with `inTray` keeps it in the notification area;
// runs until the program ends.
int RunProgram(int argc, char** argv, std::unique_ptr<tesmira::InstanceGuard> guard, bool inTray) {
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
  const std::filesystem::path configDir = ConfigDir();
  tesmira::FileSettingsStorage settingsStorage(configDir / "tesmira.ini");
  settingsStorage.RemoveStaleTemporaryFiles();
  tesmira::SaidOnce said(configDir / "said");
  // What the session's hot keys and selections allow, told once ever, with
  // the window open (a copy started in the tray tells it another time).
  const auto tellOnce = [&view, &said, inTray](const std::string& text) {
    if (inTray || text.empty() || !said.First(text)) return;
    QTimer::singleShot(0, &view, [&view, text] { view.ShowMessage(text); });
  };

  const bool wayland = WaylandSession();
#ifdef TESMIRA_HAVE_WAYLAND_DATA_CONTROL
  std::unique_ptr<tesmira::WaylandDataControl> dataControl;
  std::unique_ptr<QSocketNotifier> dataControlEvents;
  if (wayland) {
    dataControl = std::make_unique<tesmira::WaylandDataControl>();
    if (dataControl->available()) {
      clipboard.UseDataControl(dataControl.get());
      // Other programs ask for the clipboard's words while this one idles.
      dataControlEvents =
          std::make_unique<QSocketNotifier>(dataControl->fd(), QSocketNotifier::Read);
      const auto dispatch = [&dataControl, &dataControlEvents] {
        if (dataControlEvents->isEnabled() && !dataControl->Dispatch()) {
          dataControlEvents->setEnabled(false);
        }
      };
      QObject::connect(dataControlEvents.get(), &QSocketNotifier::activated, dispatch);
      QObject::connect(QAbstractEventDispatcher::instance(),
                       &QAbstractEventDispatcher::aboutToBlock, dataControlEvents.get(), dispatch);
    } else {
      dataControl.reset();
    }
  }
  const bool selectionsWithoutFocus = !wayland || dataControl != nullptr;
  if (wayland) selection.UseWayland(dataControl.get());
#else
  const bool selectionsWithoutFocus = !wayland;
  if (wayland) selection.UseWayland(nullptr);
#endif
  tesmira::XdgAutoStart autoStart(tesmira::XdgAutoStart::DefaultEntryPath(),
                                  ProgramPath(argc > 0 ? argv[0] : "tesmira"));

  tesmira::MainWindow* logicForKeys = nullptr;
  // What a hot key does where the selections cannot be read unfocused.
  const auto focusedConversion = [&logicForKeys, &tellOnce] {
    logicForKeys->PmShowClick();
    WaitForFocus(std::chrono::milliseconds(1000));
    logicForKeys->HotKeyPressed(tesmira::HotKey::ConvertClipboard);
    tellOnce(kNoDataControl);
  };
  // Handled after what the window is doing now, never inside the hot-key
  // connection's own dispatching, nor inside a paste that waits for its
  // window.
  const auto onHotKey = [&view, &selection, &logicForKeys, selectionsWithoutFocus,
                         focusedConversion](tesmira::HotKey key) {
    QMetaObject::invokeMethod(
        &view,
        [&selection, &logicForKeys, key, selectionsWithoutFocus, focusedConversion] {
          selection.AfterPaste([&logicForKeys, key, selectionsWithoutFocus, focusedConversion] {
            if (logicForKeys == nullptr) return;
            if (!selectionsWithoutFocus && key != tesmira::HotKey::Restore) {
              focusedConversion();
            } else {
              logicForKeys->HotKeyPressed(key);
            }
          });
        },
        Qt::QueuedConnection);
  };
  // Wayland: the desktop binds the keys (or the user binds tesmira --trigger).
  std::unique_ptr<tesmira::HotKeys> hotKeys;
  std::string hotKeysWarning;
  if (wayland) {
    hotKeys = std::make_unique<tesmira::PortalHotKeys>(
        [&onHotKey](tesmira::HotKey key, const std::string& activationToken) {
          // The desktop's leave for the window to take the focus.
          if (!activationToken.empty()) {
            qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activationToken));
          }
          onHotKey(key);
        },
        tellOnce);
  }
#ifdef TESMIRA_HAVE_X11_HOTKEYS
  std::unique_ptr<QSocketNotifier> keyEvents;
  if (!wayland) {
    auto x11 = std::make_unique<tesmira::X11HotKeys>(onHotKey);
    hotKeysWarning = x11->sessionWarning();
    // A layout switch on Alt+Shift, say, that keeps the keys from being
    // pressed: which keys stand in, told once ever.
    x11->OnKeymapReport(tellOnce);
    if (x11->fd() >= 0) {
      keyEvents = std::make_unique<QSocketNotifier>(x11->fd(), QSocketNotifier::Read);
      const auto dispatch = [x11 = x11.get(), &keyEvents] {
        if (keyEvents->isEnabled() && !x11->Dispatch()) keyEvents->setEnabled(false);
      };
      QObject::connect(keyEvents.get(), &QSocketNotifier::activated, dispatch);
      // Requests that wait for an answer may read events off the socket
      // without handling them; look before the loop sleeps.
      QObject::connect(QAbstractEventDispatcher::instance(),
                       &QAbstractEventDispatcher::aboutToBlock, keyEvents.get(), dispatch);
    }
    hotKeys = std::move(x11);
  }
#else
  if (!wayland) {
    auto none = std::make_unique<tesmira::NoHotKeys>();
    hotKeysWarning = none->sessionWarning();
    hotKeys = std::move(none);
  }
#endif
  const std::unique_ptr<tesmira::Foreground> foreground = MakeForeground();
  tesmira::MainWindow logic(
      view, {clock, clipboard, settingsStorage, autoStart, *hotKeys, selection, *foreground});
  logicForKeys = &logic;
  view.SetLogic(logic);

  tesmira::QtTrayIcon tray(logic, icon);
  view.SetMinimizeToTray([&tray] { return tray.TakeWindow(); });

  std::unique_ptr<QSocketNotifier> knock;
  QTimer knocking;  // looks again at connections whose request is still coming
  knocking.setInterval(20);
  if (guard != nullptr && guard->listenFd() >= 0) {
    knock = std::make_unique<QSocketNotifier>(guard->listenFd(), QSocketNotifier::Read);
    const auto serve = [&guard, &logic, &onHotKey, &knocking] {
      for (const tesmira::ActivationRequest& request : guard->Serve()) {
        TakeLaunchFeedback(request);
        // A hot key's work goes the hot keys' own way, after what runs now.
        if (request.hotKey) {
          onHotKey(*request.hotKey);
        } else {
          logic.PmShowClick();
        }
      }
      if (guard->NextDeadline()) {
        if (!knocking.isActive()) knocking.start();
      } else {
        knocking.stop();
      }
    };
    QObject::connect(knock.get(), &QSocketNotifier::activated, serve);
    QObject::connect(&knocking, &QTimer::timeout, serve);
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
  // A settings file this run will not write over (it read none of it): why,
  // said at every start until the user has seen to the file.
  if (!settingsStorage.Trouble().empty()) {
    QTimer::singleShot(0, &view,
                       [&view, &settingsStorage] { view.ShowMessage(settingsStorage.Trouble()); });
  }
  if (inTray) {
    // Started for --trigger: the window first shows (and FormActivate runs,
    // with what the hot keys have to report) when the user asks for it. The
    // desktop's own keys stand in for the hot keys, so no word about them
    // here. Without a tray the window waits minimised, never hidden into
    // nothing.
    if (!tray.TakeWindow()) view.showMinimized();
  } else {
    view.show();
    // Windows activates a window as it shows it, and the hot keys are
    // registered then. Here the window manager activates it later, or never
    // (none running, focus-stealing prevention): the first showing counts.
    QTimer::singleShot(0, &view, [&logic] { logic.FormActivate(); });
    // Hot keys that cannot work here (no X server, or a build without
    // them): said once a run, with the window open.
    if (!hotKeysWarning.empty()) {
      QTimer::singleShot(0, &view, [&view, &hotKeysWarning] { view.ShowMessage(hotKeysWarning); });
    }
  }
#ifdef TESMIRA_START_PROBE
  // Start-up measurement: end as soon as the shown window has been handled.
  QTimer::singleShot(0, &app, &QCoreApplication::quit);
#endif
  return QApplication::exec();
}

int Run(int argc, char** argv) {
  const std::span<const char* const> args(const_cast<const char* const*>(argv),
                                          static_cast<std::size_t>(std::max(argc, 0)));
  const tesmira::CommandLine command =
      tesmira::ParseCommandLine(args.subspan(args.empty() ? 0 : 1));
  if (command.version) {
    std::fputs("tesmira " TESMIRA_VERSION_STRING "\n" TESMIRA_VERSION_NOTICE, stdout);
    return 0;
  }
  if (command.wrong) {
    std::fprintf(stderr, "%s\n", tesmira::TriggerHint().c_str());
    return 2;
  }
  tesmira::ActivationRequest request = tesmira::RequestFromEnvironment();
  request.hotKey = command.trigger;

  const auto paths = tesmira::DefaultInstancePaths();
  if (!paths) {
    if (command.trigger) return TriggerFailed("нет папки для связи с запущенной копией");
    return RunProgram(argc, argv, nullptr, false);
  }
  tesmira::InstanceClaim claim = tesmira::ClaimInstance(
      *paths, request, command.trigger ? kTriggerPatience : std::chrono::milliseconds(2000));
  if (!command.trigger) {
    if (claim.role == tesmira::InstanceRole::Secondary) {
      if (!claim.delivered) {
        // Stopped or hung: it holds the lock but takes no request.
        std::fputs("Приложение уже запущено, но не отвечает.\n", stderr);
        return 1;
      }
      std::fputs("Приложение уже запущено!\n", stderr);
      return 0;
    }
    return RunProgram(argc, argv, std::move(claim.guard), false);
  }

  switch (claim.role) {
    case tesmira::InstanceRole::Secondary:
      return claim.accepted ? 0 : TriggerFailed("запущенная копия не приняла команду");
    case tesmira::InstanceRole::Unavailable:
      return TriggerFailed("нет связи с запущенной копией");
    case tesmira::InstanceRole::First:
      break;
  }
  // No copy runs. No thread has started yet, so the child may go on as the
  // program; it keeps the lock and the listening socket, where the parent's
  // request waits for its event loop.
  const pid_t child = ::fork();
  if (child < 0) return TriggerFailed("не удалось запустить программу");
  if (child == 0) {
    // Out of the caller's session and its terminal; standard error stays for
    // Qt's diagnostics.
    (void)::setsid();
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing >= 0) {
      (void)::dup2(nothing, STDIN_FILENO);
      (void)::dup2(nothing, STDOUT_FILENO);
      ::close(nothing);
    }
    return RunProgram(argc, argv, std::move(claim.guard), true);
  }
  claim.guard->LeaveToOtherProcess();
  claim.guard.reset();
  const tesmira::InstanceClaim handed = tesmira::ClaimInstance(*paths, request, kTriggerPatience);
  if (handed.role == tesmira::InstanceRole::Secondary && handed.accepted) return 0;
  // The started copy ended before it took the request; a lock this process
  // took over meanwhile goes with it.
  return TriggerFailed("программа не запустилась");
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
