// The fixture of the end-to-end tests: a fresh configuration and runtime
// folder per test, the keyboard back in its plain state (US layout, NumLock
// off, no selections), and the program under test started as a user would.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "tests/linux/e2e/e2e_support.h"

namespace tesmira::e2e {

inline constexpr char kTitle[] = "Tesmira 1.03";
inline constexpr char kAlreadyRunning[] = "Приложение уже запущено!";
inline constexpr char kHotKeys[] = "ctrl+alt+shift+";
// «1999» and «13.04.1999» in words with the default options.
inline constexpr char kYearWords[] = "тысяча девятьсот девяносто девятого года";
inline constexpr char kDateWords[] = "тринадцатое апреля тысяча девятьсот девяносто девятого года";

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts a background child kept until the test ends.
  Process& Start(const std::vector<std::string>& argv, const std::string& logName,
                 const EnvChanges& env = {}, const std::string& input = {});
  // Starts the program (or `path`) with the test's folders and waits for its
  // window; fails the test when no window comes.
  struct Launched {
    Process* process = nullptr;
    WindowId window = 0;
  };
  Launched StartProgram(const EnvChanges& extra = {}, const std::string& path = {});

  // trayer as the XEmbed tray; waits until it owns the tray selection. Under
  // a desktop's own panel (TESMIRA_E2E_TRAY=desktop, scripts/run-desktops-e2e.sh)
  // its notification area is the tray instead: nothing starts, and the
  // Process returned is an empty one.
  Process& StartTrayer();
  // The program's icon window embedded in trayer's panel, waited for up to
  // `limit`; 0 when none came.
  WindowId IconIn(const Process& trayer, milliseconds limit = milliseconds(5000));
  static bool DesktopTray();

  // The keyboard: NumLock, the layouts, the locked group.
  void SetNumLock(bool on);
  bool NumLockOn();
  void UsePlainLayout();  // US only, its group locked
  void UseRussianLayout();
  // GNOME Shell keeps the layouts in its input sources (gsettings).
  static bool GnomeLayouts();
  // False when they were these already.
  static bool SetGnomeLayouts(const std::string& sources);
  static void SettleGnomeLayouts();

  // Waits for the program's message box, checks that it says `text`, and
  // closes it with Return.
  void ExpectMessageBox(pid_t pid, const std::string& text);

  // Minimises the window as the title-bar button does, and waits until the
  // window manager has handled it.
  void Minimise(WindowId window);
  // Waits until the window is on screen in its normal state.
  bool WaitShown(WindowId window);
  // Waits until WM_STATE reads `state`.
  bool WaitState(WindowId window, const std::string& state);

  // An xterm showing `text` on its first line; `words` makes the full stop
  // part of a word, so a double click selects a whole date.
  struct Terminal {
    Process* process = nullptr;
    WindowId window = 0;
    int cellWidth = 0;
    int cellHeight = 0;
  };
  Terminal StartTerminal(const std::string& text, bool dotInWords);
  // Selects columns [first, last] of the first line by dragging the mouse.
  void DragSelect(const Terminal& terminal, int first, int last);
  void DoubleClick(const Terminal& terminal, int column);

  TestHome home_;
  XConnection x_;
  std::list<Process> processes_;  // ended in reverse order of starting
  std::string program_;
};

}  // namespace tesmira::e2e
