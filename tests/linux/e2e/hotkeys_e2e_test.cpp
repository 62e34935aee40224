// The global hot keys of the running program, pressed through XTEST while
// another program (an xterm) has the focus: Ctrl+Alt+Shift+F10 over the
// PRIMARY selection, F11 over the CLIPBOARD text, with NumLock on, with the
// Russian layout active and with the keys held down; and other chords named
// in the settings file.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/linux/e2e/desktop_fixture.h"

namespace tesmira::e2e {
namespace {

constexpr char kTerminalText[] = "Date: 13.04.1999 end";
constexpr int kDateFirstColumn = 6;
constexpr int kDateLastColumn = 15;
constexpr char kDate[] = "13.04.1999";
constexpr std::uint32_t kKeysymF10 = 0xffc7;
constexpr std::uint32_t kKeysymF11 = 0xffc8;
constexpr std::uint16_t kCtrlAltShift = 1 | 4 | 8;  // Shift, Control, Mod1 (Alt)

class HotKeys : public DesktopTest {
 protected:
  // Sets the keyboard state a row asks for.
  void PrepareKeyboard(bool numLock, bool russian) {
    UsePlainLayout();
    SetNumLock(numLock);
    if (russian) UseRussianLayout();
  }
};

TEST_F(HotKeys, SelectionInTerminalBecomesWordsOnClipboard) {
  struct Row {
    const char* name;
    bool doubleClick;  // else a mouse drag over the date
    bool numLock;
    bool russian;  // layouts us,ru with the Russian one locked
  };
  const Row rows[] = {
      // Plain keys.
      {"drag, plain keys", false, false, false},
      // A lock modifier must not kill the key.
      {"double click, NumLock on", true, true, false},
      // The match must not depend on the keyboard group.
      {"double click, Russian layout active", true, false, true},
      {"drag, NumLock on and Russian layout active", false, true, true},
  };
  const Launched program = StartProgram();
  ASSERT_NE(program.window, 0u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PrepareKeyboard(false, false);
    x_.ClearSelection("CLIPBOARD");
    Terminal terminal = StartTerminal(kTerminalText, row.doubleClick);
    ASSERT_NE(terminal.window, 0u);
    // The text may not be drawn yet when the window first shows: select
    // again until xterm offers the date, each try later than xterm's
    // multi-click time so it is not taken for a double or triple click.
    const bool selected = WaitUntil(
        [&] {
          if (row.doubleClick) {
            DoubleClick(terminal, kDateFirstColumn + 1);
          } else {
            DragSelect(terminal, kDateFirstColumn, kDateLastColumn);
          }
          return ReadSelection("primary") == kDate;
        },
        milliseconds(5000), milliseconds(600));
    ASSERT_TRUE(selected) << "xterm did not select the date; PRIMARY holds \""
                          << ReadSelection("primary").value_or("(nothing)") << "\"";

    PrepareKeyboard(row.numLock, row.russian);
    Xdotool({"windowactivate", "--sync", std::to_string(terminal.window)});
    ASSERT_TRUE(x_.PressHotKey(XK_F10));
    EXPECT_EQ(WaitForSelection("clipboard", kDateWords, milliseconds(5000)), kDateWords);
    if (row.russian) {
      EXPECT_EQ(x_.KeyboardGroup(), 1);
    }
    EXPECT_TRUE(Dialogs(kTitle).empty()) << "a message box appeared";
    terminal.process->Stop();
  }
}

TEST_F(HotKeys, ClipboardTextBecomesWords) {
  struct Row {
    const char* name;
    const char* clipboard;
    const char* words;
    bool numLock;
    bool russian;
  };
  const Row rows[] = {
      // Plain keys: a bare year and a whole date.
      {"year, plain keys", "1999", kYearWords, false, false},
      {"date, plain keys", kDate, kDateWords, false, false},
      // Lock modifier and keyboard group.
      {"year, NumLock on", "1999", kYearWords, true, false},
      {"year, Russian layout active", "1999", kYearWords, false, true},
  };
  const Launched program = StartProgram();
  ASSERT_NE(program.window, 0u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PrepareKeyboard(row.numLock, row.russian);
    Process xclip = OfferSelection("clipboard", row.clipboard, home_.root / "xclip");
    ASSERT_EQ(ReadSelection("clipboard"), row.clipboard);
    ASSERT_TRUE(x_.PressHotKey(XK_F11));
    EXPECT_EQ(WaitForSelection("clipboard", row.words, milliseconds(5000)), row.words);
    // The program took the clipboard over: xclip has ended by itself.
    EXPECT_TRUE(xclip.WaitExit(milliseconds(3000)).has_value());
  }
}

TEST_F(HotKeys, HeldKeysConvertOnce) {
  // Fast auto-repeat: a second's hold sends dozens of repeats (the
  // fixture puts the default rate back for the next test).
  RunCommand({"xset", "r", "rate", "100", "50"}, milliseconds(5000));
  // The server repeats a held key sent through XTEST: an xterm shows it.
  const std::filesystem::path typed = home_.root / "typed.txt";
  Process& cat = Start({"xterm", "-T", "tesmira e2e repeat", "-e", "/bin/sh", "-c",
                        "exec cat > \"$0\"", typed.string()},
                       "xterm-repeat");
  const std::optional<WindowId> catWindow =
      WaitForWindow(cat.pid(), "tesmira e2e repeat", milliseconds(10000));
  ASSERT_TRUE(catWindow.has_value());
  Xdotool({"windowactivate", "--sync", std::to_string(*catWindow), "keydown", "a", "sleep", "0.5",
           "keyup", "a", "key", "Return"});
  std::string repeated;
  WaitUntil(
      [&] {
        std::ifstream in(typed);
        std::getline(in, repeated);
        return repeated.size() > 2;
      },
      milliseconds(3000));
  ASSERT_GT(repeated.size(), 2u) << "the server does not repeat held keys: \"" << repeated << "\"";
  cat.Stop();

  struct Row {
    const char* name;
    const char* key;
    const char* selection;  // the one the key converts
    const char* text;
    const char* words;
  };
  const Row rows[] = {
      {"F11 held over the clipboard", "F11", "clipboard", "1999", kYearWords},
      {"F10 held over the selection", "F10", "primary", kDate, kDateWords},
  };
  const Launched program = StartProgram();
  ASSERT_NE(program.window, 0u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    x_.ClearSelection("CLIPBOARD");
    Process xclip = OfferSelection(row.selection, row.text, home_.root / "xclip");
    x_.StartCountingClipboard();
    const std::string keys = std::string(kHotKeys) + row.key;
    ASSERT_TRUE(Xdotool({"keydown", keys, "sleep", "1", "keyup", keys}));
    EXPECT_EQ(WaitForSelection("clipboard", row.words, milliseconds(5000)), row.words);
    std::this_thread::sleep_for(milliseconds(500));  // late repeats would show by now
    EXPECT_EQ(x_.ClipboardChanges(), 1) << "the held keys converted more than once";
    // Each conversion counts, the same words again included: a second press
    // (over the same text) makes a second change.
    if (row.selection == std::string("clipboard")) {
      xclip = OfferSelection(row.selection, row.text, home_.root / "xclip");
      x_.StartCountingClipboard();
    }
    ASSERT_TRUE(PressKeys(keys));
    const int expected = row.selection == std::string("clipboard") ? 1 : 2;
    EXPECT_TRUE(WaitUntil([&] { return x_.ClipboardChanges() == expected; }, milliseconds(5000)))
        << "clipboard changes: " << x_.ClipboardChanges();
    EXPECT_EQ(WaitForSelection("clipboard", row.words, milliseconds(5000)), row.words);
  }
}

// A date as it stands in a contract, selected in another program.
TEST_F(HotKeys, DateAsAContractWritesItBecomesWords) {
  const Launched program = StartProgram();
  ASSERT_NE(program.window, 0u);
  x_.ClearSelection("CLIPBOARD");
  Process xclip = OfferSelection("primary", "«13» апреля 1999 г.", home_.root / "xclip");
  ASSERT_TRUE(PressKeys(std::string(kHotKeys) + "F10"));
  EXPECT_EQ(WaitForSelection("clipboard", kDateWords, milliseconds(5000)), kDateWords);
}

TEST_F(HotKeys, EmptySelectionShowsMessageAndKeepsClipboard) {
  const Launched program = StartProgram({{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}});
  ASSERT_NE(program.window, 0u);
  Process xclip = OfferSelection("clipboard", "keep", home_.root / "xclip");
  x_.ClearSelection("PRIMARY");
  ASSERT_EQ(x_.SelectionOwner("PRIMARY"), 0u);
  ASSERT_TRUE(PressKeys(std::string(kHotKeys) + "F10"));
  ExpectMessageBox(program.process->pid(), "Не удалось скопировать выделение!");
  EXPECT_EQ(ReadSelection("clipboard"), "keep");
}

// A frozen program that owns the selections, or a whole document on the
// clipboard, costs a hot key at most a second and a message; the program
// answers meanwhile and after.
TEST_F(HotKeys, FrozenOwnerOrHugeClipboardCostsAMessageNotTheProgram) {
  const std::string editorPath = Env("TESMIRA_E2E_EDITOR");
  if (editorPath.empty()) GTEST_SKIP() << "TESMIRA_E2E_EDITOR not set";
  const Launched program = StartProgram({{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}});
  ASSERT_NE(program.window, 0u);
  struct Row {
    const char* name;
    bool frozen;  // else 50 MB on the clipboard
    const char* key;
    const char* message;
  };
  const Row rows[] = {
      {"frozen owner, F11", true, "F11", "Cannot open clipboard"},
      {"frozen owner, F10", true, "F10", "Не удалось скопировать выделение!"},
      {"50 MB, F11", false, "F11", "В буфере текст!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<Process> xclip;
    Process* editor = nullptr;
    if (row.frozen) {
      editor = &Start({editorPath, "tesmira e2e frozen editor", kDate, "конец", "frozen"},
                      "frozen-editor");
      ASSERT_TRUE(WaitForWindow(editor->pid(), "tesmira e2e frozen editor", milliseconds(15000)))
          << editor->Stderr();
      ASSERT_TRUE(
          WaitUntil([&] { return x_.SelectionOwner("CLIPBOARD") != 0; }, milliseconds(5000)));
    } else {
      std::string document;
      while (document.size() < (50u << 20)) document += "1  2  3 ";
      xclip.emplace(OfferSelection("clipboard", document, home_.root / "xclip"));
    }
    ASSERT_TRUE(PressKeys(std::string(kHotKeys) + row.key));
    ASSERT_NO_FATAL_FAILURE(ExpectMessageBox(program.process->pid(), row.message));
    // The program answers: F12 brings its window forward.
    ASSERT_TRUE(PressKeys(std::string(kHotKeys) + "F12"));
    EXPECT_TRUE(WaitShown(program.window));
    if (editor != nullptr) editor->Stop();
  }
}

TEST_F(HotKeys, KeyHeldByAnotherProgramIsReportedOthersWork) {
  // Another program holds Ctrl+Alt+Shift+F11 before ours starts.
  const std::uint8_t f11 = x_.Keycode(kKeysymF11);
  ASSERT_NE(f11, 0);
  ASSERT_TRUE(x_.GrabKey(f11, kCtrlAltShift));
  Process& program = Start({program_}, "tesmira", [&] {
    EnvChanges env = home_.env;
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    return env;
  }());
  ExpectMessageBox(program.pid(), "Горячая клавиша Ctrl + Alt + Shift + F11 уже используется");
  const std::optional<WindowId> window = WaitForWindow(program.pid(), kTitle, milliseconds(5000));
  ASSERT_TRUE(window.has_value());
  // Said once: activating the window again brings no second report.
  Xdotool({"windowactivate", "--sync", std::to_string(*window)});
  std::this_thread::sleep_for(milliseconds(700));
  EXPECT_TRUE(Dialogs(kTitle).empty()) << "the taken key was reported again";
  // F10 still converts.
  Process xclip = OfferSelection("primary", kDate, home_.root / "xclip");
  ASSERT_TRUE(PressKeys(std::string(kHotKeys) + "F10"));
  EXPECT_EQ(WaitForSelection("clipboard", kDateWords, milliseconds(5000)), kDateWords);
  x_.UngrabKey(f11, kCtrlAltShift);
}

TEST_F(HotKeys, ChordsFromTheSettingsFile) {
  // Clipboard on Ctrl+Shift+F9, the selection's key off, and Restore on a
  // chord the X server keeps for switching to a text console: Win+F9 stands
  // in for it.
  const std::filesystem::path folder = home_.config / "tesmira";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "tesmira.ini", std::ios::binary)
      << "[Options]\r\nhotKeyClipboard=Ctrl+Shift+F9\r\nhotKeySelection=\r\n"
         "hotKeyRestore=Ctrl+Alt+F9\r\n";
  Process& program = Start({program_}, "tesmira", [&] {
    EnvChanges env = home_.env;
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    return env;
  }());
  ExpectMessageBox(program.pid(), "Win + F9 — Показать окно Tesmira");
  ASSERT_TRUE(WaitForWindow(program.pid(), kTitle, milliseconds(5000)).has_value());

  // The default chord does nothing now; the configured one converts.
  Process xclip = OfferSelection("clipboard", "1999", home_.root / "xclip");
  x_.StartCountingClipboard();
  ASSERT_TRUE(PressKeys(std::string(kHotKeys) + "F11"));
  std::this_thread::sleep_for(milliseconds(700));
  EXPECT_EQ(x_.ClipboardChanges(), 0) << "Ctrl+Alt+Shift+F11 still converts";
  ASSERT_TRUE(PressKeys("ctrl+shift+F9"));
  EXPECT_EQ(WaitForSelection("clipboard", kYearWords, milliseconds(5000)), kYearWords);

  // The switched-off key is not grabbed: another program can have it.
  const std::uint8_t f10 = x_.Keycode(kKeysymF10);
  ASSERT_NE(f10, 0);
  EXPECT_TRUE(x_.GrabKey(f10, kCtrlAltShift));
  x_.UngrabKey(f10, kCtrlAltShift);
}

}  // namespace
}  // namespace tesmira::e2e
