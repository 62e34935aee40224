// Hot key to words on the clipboard in a Wayland session, for
// scripts/bench-hotkey-wayland.sh. The running program is asked to convert
// the primary selection, which this tool owns with a new date each round,
// through
//
//   --shortcut ID   the desktop portal: kglobalaccel fires the program's
//                   shortcut ID, as KWin does for its key (KWin sessions);
//   --command ...   a command the desktop's key binding would run, such as
//                   tesmira --trigger selection (every desktop);
//
// and the time runs until the clipboard holds words other than the date.
// Prints the median and the 90th percentile of N rounds.
//
//   tesmira_wayland_latency 50 --shortcut selection
//   tesmira_wayland_latency 50 --command tesmira --trigger selection
#include <spawn.h>
#include <sys/wait.h>
#include <QtCore/QCoreApplication>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "shell/data_control_wayland.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Which = tesmira::WaylandDataControl::Which;

int Usage() {
  std::fputs("usage: tesmira_wayland_latency N --shortcut ID | --command PROGRAM ARGS...\n",
             stderr);
  return 2;
}

bool RunCommand(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const int rounds = std::atoi(argv[1]);
  const std::string mode = argv[2];
  std::vector<std::string> command(argv + 3, argv + argc);
  if (rounds <= 0 || (mode != "--shortcut" && mode != "--command")) return Usage();

  QCoreApplication app(argc, argv);
  tesmira::WaylandDataControl selections;
  if (!selections.available() || !selections.hasPrimary()) {
    std::fputs("tesmira_wayland_latency: no data control with a primary selection here\n", stderr);
    return 1;
  }

  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    char date[16];
    std::snprintf(date, sizeof date, "%02d.%02d.2000", 1 + round % 28, 1 + (round / 28) % 12);
    if (!selections.WriteText(Which::Primary, date)) return 1;
    // The clipboard holds the date as well: the words are what replaces it.
    if (!selections.WriteText(Which::Clipboard, date)) return 1;
    (void)selections.ReadText(Which::Clipboard, std::chrono::milliseconds(100));

    const Clock::time_point start = Clock::now();
    if (mode == "--shortcut") {
      QDBusMessage call = QDBusMessage::createMethodCall(
          QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/component/tesmira"),
          QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("invokeShortcut"));
      call.setArguments({QString::fromStdString(command[0])});
      if (!QDBusConnection::sessionBus().send(call)) return 1;
    } else if (!RunCommand(command)) {
      std::fputs("tesmira_wayland_latency: the command failed\n", stderr);
      return 1;
    }
    // Serves the program's read of the date and watches for its words.
    bool done = false;
    while (!done && Clock::now() - start < std::chrono::seconds(5)) {
      const std::optional<std::string> text =
          selections.ReadText(Which::Clipboard, std::chrono::milliseconds(200));
      done = text && !text->empty() && *text != date;
      if (!done) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!done) {
      std::fprintf(stderr, "tesmira_wayland_latency: no words for %s\n", date);
      return 1;
    }
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%d rounds: median %.1f ms, 90th percentile %.1f ms\n", rounds,
              times[times.size() / 2], times[times.size() * 9 / 10]);
  return 0;
}
