// A working day with the program, as the user meets it: something copied
// before the program starts is still there to paste, a change is on disk a
// moment later without closing, the settings survive the program being told
// to end (logoff, `kill`, Ctrl+C, a closed terminal), and after a hot key's
// message the user is back in the program they were typing in.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <optional>
#include <thread>

#include "tests/linux/e2e/desktop_fixture.h"
#include "tests/support/files.h"

namespace tesmira::e2e {
namespace {

constexpr char kBadFormat[] = "Неправильный формат даты!";

using testing::FileText;

class WorkingDay : public DesktopTest {
 protected:
  std::filesystem::path Settings() const { return home_.config / "tesmira" / "tesmira.ini"; }

  // Waits until the settings file holds every one of `lines`.
  bool WaitSaved(const std::vector<std::string>& lines, milliseconds limit) {
    return WaitUntil(
        [&] {
          const std::string text = FileText(Settings());
          for (const std::string& line : lines) {
            if (text.find(line + "\r\n") == std::string::npos) return false;
          }
          return true;
        },
        limit, milliseconds(100));
  }

  Launched StartAccessible() { return StartProgram({{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}}); }

  void Tick(const Launched& program, const std::string& caption) {
    const CommandResult tick = Atspi({"toggle", std::to_string(program.process->pid()), caption});
    ASSERT_EQ(tick.out, "checked\n") << caption << ": " << tick.err;
  }
};

TEST_F(WorkingDay, StartingLeavesTheClipboardAndTheSettingsFileAlone) {
  const std::string copied = "текст для вставки";
  Process xclip = OfferSelection("clipboard", copied, home_.root / "xclip");
  ASSERT_EQ(ReadSelection("clipboard"), copied);
  x_.StartCountingClipboard();

  const Launched program = StartProgram();
  ASSERT_NE(program.window, 0u);
  // Past the first activation's conversion and the delayed save.
  std::this_thread::sleep_for(milliseconds(2000));
  EXPECT_EQ(x_.ClipboardChanges(), 0) << "the start-up took the clipboard";
  EXPECT_EQ(ReadSelection("clipboard"), copied);
  EXPECT_TRUE(xclip.Running()) << "xclip lost the clipboard";
  EXPECT_FALSE(std::filesystem::exists(Settings())) << "starting wrote the settings:\n"
                                                    << FileText(Settings());
}

TEST_F(WorkingDay, ChangeIsOnDiskSoonWithoutClosing) {
  struct Row {
    const char* name;
    const char* box;  // ticked through the accessibility bus, or
    bool move;        // the window moved as a drag does
    std::vector<std::string> saved;
  };
  const Row rows[] = {
      {"an option box", "день числом", false, {"dayNum=1"}},
      {"the window's place", nullptr, true, {"xPos=300", "yPos=150"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(Settings());
    const Launched program = StartAccessible();
    ASSERT_NE(program.window, 0u);
    if (row.box != nullptr) {
      ASSERT_NO_FATAL_FAILURE(Tick(program, row.box));
    }
    if (row.move) {
      ASSERT_TRUE(Xdotool({"windowmove", "--sync", std::to_string(program.window), "300", "150"}));
    }
    EXPECT_TRUE(WaitSaved(row.saved, milliseconds(5000))) << "not saved within 5 s; the file:\n"
                                                          << FileText(Settings());
    EXPECT_TRUE(program.process->Running());
    program.process->Stop();
  }
}

TEST_F(WorkingDay, TerminationSignalSavesTheChangedOptions) {
  struct Row {
    const char* name;
    int signal;
    bool messageOpen;  // a hot key's message box waits for OK
  };
  const Row rows[] = {
      {"SIGTERM (logoff, kill)", SIGTERM, false},
      {"SIGINT (Ctrl+C in the terminal)", SIGINT, false},
      {"SIGHUP (the terminal closed)", SIGHUP, false},
      {"SIGTERM with a message box left open", SIGTERM, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(Settings());
    const Launched program = StartAccessible();
    ASSERT_NE(program.window, 0u);
    ASSERT_NO_FATAL_FAILURE(Tick(program, "заглавными"));
    std::optional<Process> xclip;
    if (row.messageOpen) {
      xclip = OfferSelection("clipboard", "abc", home_.root / "xclip");
      ASSERT_TRUE(PressKeys(std::string(kHotKeys) + "F11"));
      ASSERT_TRUE(WaitUntil([&] { return !Dialogs(kTitle).empty(); }, milliseconds(5000)))
          << "no message box";
    }
    ASSERT_EQ(kill(program.process->pid(), row.signal), 0);
    // Ended by itself, in order (the signal's default action would end it
    // with no exit status).
    EXPECT_EQ(program.process->WaitExit(milliseconds(5000)), 0) << program.process->Stderr();
    const std::string text = FileText(Settings());
    EXPECT_NE(text.find("capital=1\r\n"), std::string::npos) << text;
    EXPECT_TRUE(WindowsNamed(kTitle, true).empty()) << "a window is still on screen";
  }
}

TEST_F(WorkingDay, HotKeyMessageGivesTheFocusBackToTheUsersProgram) {
  struct Row {
    const char* name;
    bool inTray;     // else on screen, behind the terminal
    int pressAgain;  // presses of the key while its box is open
  };
  const Row rows[] = {
      {"window hidden in the tray", true, 0},
      {"window on screen", false, 0},
      // A second box, after the first, would take the focus from the user.
      {"the key pressed twice more while the box is open", true, 2},
  };
  StartTrayer();
  const Launched program = StartAccessible();
  ASSERT_NE(program.window, 0u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.inTray) {
      Minimise(program.window);
      ASSERT_TRUE(WaitState(program.window, "Withdrawn")) << WmState(program.window);
    } else {
      ASSERT_TRUE(PressKeys(std::string(kHotKeys) + "F12"));
      ASSERT_TRUE(WaitShown(program.window));
    }
    Terminal terminal = StartTerminal("typing here", false);
    ASSERT_NE(terminal.window, 0u);
    Xdotool({"windowactivate", "--sync", std::to_string(terminal.window)});
    ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == terminal.window; }, milliseconds(5000)));

    Process xclip = OfferSelection("clipboard", "abc", home_.root / "xclip");
    ASSERT_TRUE(PressKeys(std::string(kHotKeys) + "F11"));
    std::vector<WindowId> dialogs;
    ASSERT_TRUE(WaitUntil([&] { return !(dialogs = Dialogs(kTitle)).empty(); }, milliseconds(5000)))
        << "no message box";
    const CommandResult texts = Atspi({"texts", std::to_string(program.process->pid())});
    EXPECT_NE(texts.out.find(kBadFormat), std::string::npos) << texts.out << texts.err;
    for (int i = 0; i < row.pressAgain; ++i) {
      ASSERT_TRUE(PressKeys(std::string(kHotKeys) + "F11"));
    }
    if (row.pressAgain != 0) std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(Dialogs(kTitle).size(), 1u) << "a second message box";
    // Return presses the box's one button.
    Xdotool({"windowactivate", "--sync", std::to_string(dialogs.front()), "key", "Return"});
    ASSERT_TRUE(WaitUntil([&] { return Dialogs(kTitle).empty(); }, milliseconds(5000)));
    std::this_thread::sleep_for(milliseconds(row.pressAgain != 0 ? 500 : 0));
    EXPECT_TRUE(Dialogs(kTitle).empty()) << "a second message box after the first";

    EXPECT_TRUE(WaitUntil([&] { return ActiveWindow() == terminal.window; }, milliseconds(3000)))
        << "the active window is " << ActiveWindow() << ", not the terminal " << terminal.window;
    // And stays there: nothing of the program's takes it afterwards.
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_EQ(ActiveWindow(), terminal.window);
    if (row.inTray) {
      EXPECT_EQ(WmState(program.window), "Withdrawn") << "the window came out of the tray";
      EXPECT_FALSE(IsViewable(program.window));
    } else {
      EXPECT_EQ(WmState(program.window), "Normal");
    }
    terminal.process->Stop();
  }
}

}  // namespace
}  // namespace tesmira::e2e
