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
#include <QtCore/QTimer>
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
#include "app/linux/outside_requests.h"
#include "app/linux/qt_main_view.h"
#include "app/linux/qt_tray_icon.h"
#include "app/linux/said_once.h"
#include "app/linux/start_probe.h"
#include "base/version.h"
#include "shell/autostart_xdg.h"
#include "shell/command_line_linux.h"
#include "shell/session_linux.h"
#include "shell/single_instance_linux.h"
#include "shell/stop_signals_linux.h"
#include "window/main_window.h"
#include "window/settings_storage.h"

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

// A copy started by --trigger may wait for the program's start-up
// (Qt, the settings, the tray) before its request is answered.
constexpr auto kTriggerPatience = std::chrono::milliseconds(15000);

// Says why --trigger failed; exit status 1.
int TriggerFailed(const char* why) {
  std::fprintf(stderr, "tesmira: %s\n", why);
  return 1;
}

// Shows the window, or with `inTray` keeps it in the notification area
// (started for --trigger: the window first shows, and FormActivate runs with
// what the hot keys have to report, when the user asks for it; without a tray
// it waits minimised, never hidden into nothing). Windows activates a window
// as it shows it; here the window manager activates it later, or never (none
// running, focus-stealing prevention): the first showing counts.
void ShowAtStart(tesmira::QtMainView& view, tesmira::MainWindow& logic, tesmira::QtTrayIcon& tray,
                 bool inTray) {
  if (inTray) {
    if (!tray.TakeWindow()) view.showMinimized();
    return;
  }
  view.show();
  QTimer::singleShot(0, &view, [&logic] { logic.FormActivate(); });
}

// Says `text` once the event loop runs, with the window up; nothing when empty.
void SayAtStart(tesmira::QtMainView& view, const std::string& text) {
  if (text.empty()) return;
  QTimer::singleShot(0, &view, [&view, text] { view.ShowMessage(text); });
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
  const std::filesystem::path configDir = ConfigDir();
  // What the session's hot keys and selections allow, told once ever, with
  // the window open (a copy started in the tray tells it another time).
  tesmira::SaidOnce said(configDir / "said");
  view.KeepToldIn(inTray ? nullptr : &said);
  tesmira::LinuxSession session([&view](const std::string& text) { view.TellOnce(text); });
  tesmira::QtClock clock;
  tesmira::FileSettingsStorage settingsStorage(configDir / "tesmira.ini");
  settingsStorage.RemoveStaleTemporaryFiles();
  tesmira::XdgAutoStart autoStart(tesmira::XdgAutoStart::DefaultEntryPath(),
                                  ProgramPath(argc > 0 ? argv[0] : "tesmira"));
  tesmira::MainWindow logic(view, {clock, session.clipboard(), settingsStorage, autoStart,
                                   session.hotKeys(), session.selection(), session.foreground()});
  view.SetLogic(logic);
  session.DeliverHotKeys([&logic](tesmira::HotKey key) { logic.HotKeyPressed(key); });

  tesmira::QtTrayIcon tray(logic, icon, session.qtOnX11());
  view.SetMinimizeToTray([&tray] { return tray.TakeWindow(); });
  view.SetKeyNames([&session](std::uint32_t keycode) { return session.KeyOf(keycode); });
  const tesmira::OutsideRequests outside(
      guard.get(), stopSignals,
      {.request =
           [&session, &logic](const tesmira::ActivationRequest& request) {
             // A hot key's work goes the hot keys' own way, after what runs now.
             if (request.hotKey) {
               session.Press(*request.hotKey);
             } else {
               logic.PmShowClick();
             }
           },
       .stop =
           [&logic, &view] {
             logic.SessionEnding();
             view.EndQuietly();
           },
       .sessionEnding = [&logic] { logic.SessionEnding(); }});

  view.Create();
  // A settings file this run will not write over (it read none of it): why,
  // said at every start until the user has seen to the file.
  SayAtStart(view, settingsStorage.Trouble());
  ShowAtStart(view, logic, tray, inTray);
  // Hot keys that cannot work here (no X server, or a build without them):
  // said once a run, with the window open. The desktop's own keys stand in
  // for them in a copy started for --trigger.
  if (!inTray) SayAtStart(view, session.hotKeysWarning());
  // Start-up measurement: end as soon as the shown window has been handled.
  if (tesmira::kStartProbe) QTimer::singleShot(0, &app, &QCoreApplication::quit);
  return QApplication::exec();
}

// tesmira --trigger: the running copy takes the request, or with none
// running a copy of this program is started in the notification area to take
// it.
int Trigger(int argc, char** argv, const tesmira::InstancePaths& paths,
            const tesmira::ActivationRequest& request, tesmira::InstanceClaim claim) {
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
  const tesmira::InstanceClaim handed = tesmira::ClaimInstance(paths, request, kTriggerPatience);
  if (handed.role == tesmira::InstanceRole::Secondary && handed.accepted) return 0;
  // The started copy ended before it took the request; a lock this process
  // took over meanwhile goes with it.
  return TriggerFailed("программа не запустилась");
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
  return Trigger(argc, argv, *paths, request, std::move(claim));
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
