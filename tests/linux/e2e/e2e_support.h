// Support for the Linux program's end-to-end tests: child processes with
// bounded waits, the X11 and desktop tools the tests drive (xdotool, xprop,
// xclip, gdbus), and a few X requests of the tests' own over xcb.
//
// The tests run inside the session scripts/run-linux-e2e.sh prepares (Xvfb,
// openbox, a private session bus); it passes the program under test and a
// scratch folder in the environment:
//
//   TESMIRA_E2E_PROGRAM   the tesmira executable
//   TESMIRA_E2E_WORK      a folder the tests may fill (removed by the runner)
//   TESMIRA_E2E_ATSPI     tests/linux/e2e/atspi_control.py
//
// Every wait is bounded; a child left running when a Process goes out of
// scope is ended by its process id.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/linux/x11_client.h"

struct xcb_connection_t;

namespace tesmira::e2e {

using std::chrono::milliseconds;

// The environment of a child: the tests' own, with these changes (an empty
// value removes the variable).
using EnvChanges = std::map<std::string, std::string>;

struct CommandResult {
  int status = -1;        // exit status; -1 when killed or timed out
  bool timedOut = false;  // ended by the time limit
  std::string out;
  std::string err;
};

// Runs argv to the end or for at most `limit`, then kills it.
CommandResult RunCommand(const std::vector<std::string>& argv, milliseconds limit,
                         const EnvChanges& env = {}, const std::string& input = {});

// A child process running in the background; its standard output and error
// go to files, its standard input gets `input` and then end of file.
class Process {
 public:
  Process() = default;
  Process(const std::vector<std::string>& argv, const EnvChanges& env,
          const std::filesystem::path& logStem, const std::string& input = {});
  ~Process();
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const noexcept { return pid_; }
  bool Running();
  // The exit status once the process has ended within `limit` (-1 when a
  // signal ended it), nothing while it still runs.
  std::optional<int> WaitExit(milliseconds limit);
  // SIGTERM, then SIGKILL after `grace`; waits for the end.
  void Stop(milliseconds grace = milliseconds(2000));
  std::string Stdout() const;
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path outPath_;
  std::filesystem::path errPath_;
};

// Ends a process that is not this program's own child (one a launcher
// started): SIGTERM, SIGKILL after `grace`. The tests' main makes this
// program the reaper of orphans, so such processes are waited for too.
void EndProcess(pid_t pid, milliseconds grace = milliseconds(2000));
bool ProcessAlive(pid_t pid);

// Polls `done` every `step` until it holds or `limit` has passed.
bool WaitUntil(const std::function<bool()>& done, milliseconds limit,
               milliseconds step = milliseconds(50));

// The variable's value, or "" when unset.
std::string Env(const char* name);

// A fresh folder for one test under TESMIRA_E2E_WORK, with a private
// runtime folder (mode 0700) and a configuration folder; the environment
// that points the program at them.
struct TestHome {
  std::filesystem::path root;
  std::filesystem::path config;   // XDG_CONFIG_HOME
  std::filesystem::path runtime;  // XDG_RUNTIME_DIR
  EnvChanges env;
};
TestHome MakeTestHome(const std::string& name);

// ---- X11 windows, through xdotool, xprop and xwininfo.
using WindowId = std::uint32_t;

// Windows whose title is exactly `title`; only mapped ones when `visible`.
std::vector<WindowId> WindowsNamed(const std::string& title, bool visible);
// The top-level window of process `pid` titled `title`, waited for.
std::optional<WindowId> WaitForWindow(pid_t pid, const std::string& title, milliseconds limit);
// "Normal", "Iconic", "Withdrawn" (no WM_STATE) or "" when the window is gone.
std::string WmState(WindowId window);
bool IsViewable(WindowId window);
bool IsTransient(WindowId window);
pid_t WindowPid(WindowId window);
// The window manager's active window (_NET_ACTIVE_WINDOW), 0 for none.
WindowId ActiveWindow();
// The visible dialogs (transient windows) titled `title`.
std::vector<WindowId> Dialogs(const std::string& title);
// Presses keys with xdotool (`xdotool key <keys>`).
bool PressKeys(const std::string& keys);
// xdotool with these arguments, bounded; true on exit status 0.
bool Xdotool(const std::vector<std::string>& args);

// ---- Selections, through xclip.
// The text of a selection ("primary", "clipboard"), or nothing when no
// client serves it.
std::optional<std::string> ReadSelection(const std::string& selection);
// Waits until the selection holds `text`; returns what it last held.
std::string WaitForSelection(const std::string& selection, const std::string& text,
                             milliseconds limit);
// xclip serving `text` as the selection until another client takes it.
Process OfferSelection(const std::string& selection, const std::string& text,
                       const std::filesystem::path& logStem);

// ---- Requests of the tests' own.
class XConnection : public x11test::TestClient {
 public:
  XConnection();
  // The selection's owner window (0 when none).
  std::uint32_t SelectionOwner(const char* selection);
  // Makes the selection ownerless: whatever was selected is gone.
  void ClearSelection(const char* selection);

  // Counts owner changes of CLIPBOARD from StartCountingClipboard on.
  void StartCountingClipboard();
  int ClipboardChanges();

  // The keyboard group locked now (0 = first layout), and a new one.
  int KeyboardGroup();
  void LockKeyboardGroup(int group);
  // Ctrl+Alt+Shift and `keysym` pressed and let go through XTEST, as the
  // keyboard sends them: with the keyboard group as it stands (xdotool locks
  // the group of the key's first layout for the press).
  bool PressHotKey(std::uint32_t keysym);
  // Grabs a key combination on the root window, as another program would.
  bool GrabKey(std::uint8_t keycode, std::uint16_t modifiers);
  void UngrabKey(std::uint8_t keycode, std::uint16_t modifiers);

 private:
  std::uint32_t watcher_ = 0;
  std::uint8_t xfixesEvent_ = 0;
  bool xkb_ = false;
  int changes_ = 0;
};

// ---- Accessibility: tests/linux/e2e/atspi_control.py over the AT-SPI bus.
CommandResult Atspi(const std::vector<std::string>& args, const EnvChanges& env = {});

}  // namespace tesmira::e2e
