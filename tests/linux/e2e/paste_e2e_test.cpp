// "вставлять сразу" as the user meets it: the date selected in another
// program's text field (zenity's, a GTK entry), the selection hot key, and
// the words in the field in its place, with the clipboard as it was before.
// A terminal gets no keystroke, and with the box unticked the words wait on
// the clipboard.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/linux/e2e/desktop_fixture.h"
#include "tests/support/files.h"

namespace tesmira::e2e {
namespace {

constexpr char kDate[] = "13.04.1999";
constexpr char kCopied[] = "my text";
constexpr char kFieldTitle[] = "tesmira e2e field";
constexpr char kTerminalTitle[] = "tesmira e2e paste terminal";
constexpr char kTyped[] = "typed by hand";

using testing::FileText;

class Paste : public DesktopTest {
 protected:
  void WriteSettings(bool autoPaste) {
    const std::filesystem::path folder = home_.config / "tesmira";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "tesmira.ini", std::ios::binary)
        << "[Options]\r\nautoPaste=" << (autoPaste ? 1 : 0) << "\r\n";
  }

  // Brings `window` to the front with the focus.
  void Activate(WindowId window) {
    Xdotool({"windowactivate", "--sync", std::to_string(window)});
    ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == window; }, milliseconds(5000)))
        << "the active window is " << ActiveWindow() << ", not " << window;
  }
  // zenity's entry (a GTK text field) holding the date, all of it selected
  // (PRIMARY), in front with the focus; its window in `field`.
  Process& StartField(std::optional<WindowId>& field) {
    Process& zenity = Start(
        {"zenity", "--entry", "--title", kFieldTitle, "--text", "Дата", "--entry-text", kDate},
        "zenity");
    field = WaitForWindow(zenity.pid(), kFieldTitle, milliseconds(15000));
    EXPECT_TRUE(field.has_value()) << "zenity showed no window: " << zenity.Stderr();
    if (!field) return zenity;
    Activate(*field);
    EXPECT_EQ(WaitForSelection("primary", kDate, milliseconds(5000)), kDate)
        << "zenity's field does not hold the date selected";
    return zenity;
  }
};

TEST_F(Paste, SelectedDateInATextFieldBecomesTheWords) {
  struct Row {
    const char* name;
    bool autoPaste;
    const char* field;      // what the field holds in the end
    const char* clipboard;  // and the clipboard
    int clipboardChanges;   // the words put there, and the text before put back
  };
  const Row rows[] = {
      {"вставлять сразу: the words pasted, the clipboard given back", true, kDateWords, kCopied, 2},
      {"the box unticked: the words wait on the clipboard", false, kDate, kDateWords, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteSettings(row.autoPaste);
    const Launched program = StartProgram();
    ASSERT_NE(program.window, 0u);
    Process xclip = OfferSelection("clipboard", kCopied, home_.root / "xclip");
    ASSERT_EQ(ReadSelection("clipboard"), kCopied);

    // The field starts with its text selected, as PRIMARY.
    std::optional<WindowId> field;
    Process& zenity = StartField(field);
    ASSERT_FALSE(HasFailure());

    x_.StartCountingClipboard();
    ASSERT_TRUE(PressKeys(std::string(kHotKeys) + "F10"));
    EXPECT_TRUE(WaitUntil([&] { return x_.ClipboardChanges() == row.clipboardChanges; },
                          milliseconds(5000)))
        << "clipboard changes: " << x_.ClipboardChanges();
    EXPECT_EQ(WaitForSelection("clipboard", row.clipboard, milliseconds(5000)), row.clipboard);
    EXPECT_TRUE(Dialogs(kTitle).empty()) << "a message box appeared";
    EXPECT_EQ(ActiveWindow(), *field) << "the field lost the focus";

    // Return is zenity's OK: it prints the field.
    ASSERT_TRUE(PressKeys("Return"));
    EXPECT_EQ(zenity.WaitExit(milliseconds(5000)), 0) << zenity.Stderr();
    EXPECT_EQ(zenity.Stdout(), std::string(row.field) + "\n");
    EXPECT_EQ(x_.ClipboardChanges(), row.clipboardChanges) << "the clipboard changed afterwards";
    program.process->Stop();
  }
}

// The keyboards Russian users have: Russian as the first layout, with either
// layout active (the paste's Ctrl+V is typed on the key that gives "v" in
// the Latin one), and Alt+Shift or Ctrl+Shift switching the layout (the
// default chord can never be pressed: Win+Shift+F10 stands in, and the
// program says so once).
TEST_F(Paste, WithTheLayoutsRussianUsersHave) {
  struct Row {
    const char* name;
    const char* layouts;
    const char* option;
    int group;  // the layout active when the key is pressed
    const char* keys;
    const char* report;  // the one box at start, or nothing
  };
  const Row rows[] = {
      {"Russian first and active", "ru,us", "grp:caps_toggle", 0, kHotKeys, nullptr},
      {"Russian first, Latin active", "ru,us", "grp:caps_toggle", 1, kHotKeys, nullptr},
      {"Alt+Shift switches the layout", "us,ru", "grp:alt_shift_toggle", 0, "super+shift+",
       "Shift + Win + F10 — Дата прописью из выделенного текста"},
      {"Ctrl+Shift switches the layout, Russian active", "us,ru", "grp:ctrl_shift_toggle", 1,
       "super+shift+", "Shift + Win + F10 — Дата прописью из выделенного текста"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(RunCommand({"setxkbmap", "-layout", row.layouts, "-option", "", "-option",
                          row.option},
                         milliseconds(5000))
                  .status,
              0);
    x_.LockKeyboardGroup(row.group);
    WriteSettings(true);
    std::filesystem::remove(home_.config / "tesmira" / "said");
    Process* program = nullptr;
    if (row.report == nullptr) {
      program = StartProgram().process;
    } else {
      // The keys are grabbed (as Win+Shift+F10...) before the report shows.
      program = &Start({program_}, "tesmira", [&] {
        EnvChanges env = home_.env;
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        return env;
      }());
      ASSERT_NO_FATAL_FAILURE(ExpectMessageBox(program->pid(), row.report));
    }
    ASSERT_TRUE(WaitForWindow(program->pid(), kTitle, milliseconds(5000)).has_value());
    Process xclip = OfferSelection("clipboard", kCopied, home_.root / "xclip");
    ASSERT_EQ(ReadSelection("clipboard"), kCopied);
    std::optional<WindowId> field;
    Process& zenity = StartField(field);
    ASSERT_FALSE(HasFailure());
    x_.LockKeyboardGroup(row.group);

    ASSERT_TRUE(PressKeys(std::string(row.keys) + "F10"));
    EXPECT_EQ(WaitForSelection("clipboard", kCopied, milliseconds(5000)), kCopied);
    EXPECT_TRUE(Dialogs(kTitle).empty()) << "a message box appeared";
    ASSERT_TRUE(PressKeys("Return"));
    EXPECT_EQ(zenity.WaitExit(milliseconds(5000)), 0) << zenity.Stderr();
    EXPECT_EQ(zenity.Stdout(), std::string(kDateWords) + "\n");
    program->Stop();
  }
}

// An editor that owned the clipboard before (the user copied a word in it)
// and keeps its own copy until it has checked that the clipboard changed
// hands, as LibreOffice Writer does: the paste must bring the words, never
// that copy. The paste waits until the editor has asked about the new owner.
// A paste that comes too late to count is told, still brings the words, and
// the clipboard gets the user's text back afterwards.
TEST_F(Paste, EditorWithItsOwnCopyOfTheClipboardGetsTheWords) {
  const std::string editorPath = Env("TESMIRA_E2E_EDITOR");
  if (editorPath.empty()) GTEST_SKIP() << "TESMIRA_E2E_EDITOR not set";
  constexpr char kEditorTitle[] = "tesmira e2e cached editor";
  constexpr char kOwnCopy[] = "конец";
  constexpr char kNotTaken[] = "Окно не взяло слова из буфера обмена";
  WriteSettings(true);
  const Launched program = StartProgram({{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}});
  ASSERT_NE(program.window, 0u);
  // Five times at once (the race is one of timing), then once late.
  const std::vector<std::string> lateness = {"0", "0", "0", "0", "0", "3000"};
  for (const std::string& late : lateness) {
    SCOPED_TRACE("asks " + late + " ms after the Ctrl+V");
    Process& editor = Start({editorPath, kEditorTitle, kDate, kOwnCopy, late}, "editor");
    const std::optional<WindowId> window =
        WaitForWindow(editor.pid(), kEditorTitle, milliseconds(15000));
    ASSERT_TRUE(window.has_value()) << editor.Stderr();
    ASSERT_NO_FATAL_FAILURE(Activate(*window));
    ASSERT_EQ(WaitForSelection("clipboard", kOwnCopy, milliseconds(5000)), kOwnCopy);
    ASSERT_EQ(WaitForSelection("primary", kDate, milliseconds(5000)), kDate);

    ASSERT_TRUE(PressKeys(std::string(kHotKeys) + "F10"));
    if (late != "0") {
      ASSERT_NO_FATAL_FAILURE(ExpectMessageBox(program.process->pid(), kNotTaken));
      ASSERT_NO_FATAL_FAILURE(Activate(*window));
    }
    // The clipboard ends with the editor's copy again, served by the
    // program, in both its formats.
    EXPECT_EQ(WaitForSelection("clipboard", kOwnCopy, milliseconds(15000)), kOwnCopy);
    const CommandResult html =
        RunCommand({"xclip", "-o", "-selection", "clipboard", "-t", "text/html"},
                   milliseconds(3000));
    EXPECT_EQ(html.out, std::string("<b>") + kOwnCopy + "</b>") << html.err;
    EXPECT_TRUE(Dialogs(kTitle).empty()) << "a message box appeared";
    ASSERT_TRUE(PressKeys("Return"));
    EXPECT_EQ(editor.WaitExit(milliseconds(5000)), 0) << editor.Stderr();
    EXPECT_EQ(editor.Stdout(), std::string(kDateWords) + "\nclipboard\n");
  }
}

// People keep Ctrl, Alt and Shift down a while after F10: the paste waits
// for them (the program answering meanwhile) and then goes in.
TEST_F(Paste, ModifiersHeldAWhileStillPaste) {
  WriteSettings(true);
  const Launched program = StartProgram();
  ASSERT_NE(program.window, 0u);
  Process xclip = OfferSelection("clipboard", kCopied, home_.root / "xclip");
  ASSERT_EQ(ReadSelection("clipboard"), kCopied);
  std::optional<WindowId> field;
  Process& zenity = StartField(field);
  ASSERT_FALSE(HasFailure());

  ASSERT_TRUE(Xdotool({"keydown", "ctrl+alt+shift", "key", "F10", "sleep", "1.5", "keyup",
                       "ctrl+alt+shift"}));
  EXPECT_EQ(WaitForSelection("clipboard", kCopied, milliseconds(5000)), kCopied);
  EXPECT_TRUE(Dialogs(kTitle).empty()) << "a message box appeared";
  ASSERT_TRUE(PressKeys("Return"));
  EXPECT_EQ(zenity.WaitExit(milliseconds(5000)), 0) << zenity.Stderr();
  EXPECT_EQ(zenity.Stdout(), std::string(kDateWords) + "\n");
}

TEST_F(Paste, TerminalGetsNoKeystroke) {
  WriteSettings(true);
  const Launched program = StartProgram();
  ASSERT_NE(program.window, 0u);
  // The terminal's typing lands in a file; IEXTEN off lets a Ctrl+V through
  // as the character it types, which the line discipline would swallow.
  const std::filesystem::path typed = home_.root / "typed.txt";
  Process& xterm = Start({"xterm", "-T", kTerminalTitle, "-e", "/bin/sh", "-c",
                          "stty -iexten; exec cat > \"$0\"", typed.string()},
                         "xterm-paste");
  const std::optional<WindowId> terminal =
      WaitForWindow(xterm.pid(), kTerminalTitle, milliseconds(15000));
  ASSERT_TRUE(terminal.has_value()) << "xterm showed no window: " << xterm.Stderr();
  ASSERT_NO_FATAL_FAILURE(Activate(*terminal));
  Process xclip = OfferSelection("primary", kDate, home_.root / "xclip");
  ASSERT_EQ(ReadSelection("primary"), kDate);

  x_.StartCountingClipboard();
  ASSERT_TRUE(PressKeys(std::string(kHotKeys) + "F10"));
  // As without the box: the words on the clipboard, once.
  EXPECT_EQ(WaitForSelection("clipboard", kDateWords, milliseconds(5000)), kDateWords);
  EXPECT_EQ(x_.ClipboardChanges(), 1);
  EXPECT_TRUE(Dialogs(kTitle).empty()) << "a message box appeared";

  // A line typed now is the first thing the terminal got.
  ASSERT_TRUE(Xdotool({"type", "--delay", "20", kTyped}));
  ASSERT_TRUE(PressKeys("Return"));
  std::string text;
  EXPECT_TRUE(WaitUntil(
      [&] {
        text = FileText(typed);
        return text.find('\n') != std::string::npos;
      },
      milliseconds(5000)))
      << "the terminal holds \"" << text << "\"";
  EXPECT_EQ(text, std::string(kTyped) + "\n") << "the terminal got keys of the program's";
}

}  // namespace
}  // namespace tesmira::e2e
