// The hot keys chosen in the program: the dialog opens with the chords in
// force, and its OK either gives every key its new chord at once and saves
// them, or names what stands against a chord and changes nothing.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "tests/window/fakes.h"
#include "window/main_window.h"
#include "window/settings.h"

namespace tesmira::testing {
namespace {

constexpr KeyChord kF10{kCtrl | kAlt | kShift, FunctionKey(10)};
constexpr KeyChord kF11{kCtrl | kAlt | kShift, FunctionKey(11)};
constexpr KeyChord kF12{kCtrl | kAlt | kShift, FunctionKey(12)};
constexpr KeyChord kCtrlShiftF9{kCtrl | kShift, FunctionKey(9)};
constexpr KeyChord kWinD{kWin, LetterOrDigit('D')};
const HotKeyChords kDefaults = {kF10, kF11, kF12};

// What each key holds now, in the table's order.
HotKeyChords Held(const FakeHotKeys& hotKeys) {
  HotKeyChords held;
  for (std::size_t i = 0; i < kHotKeyRows.size(); ++i) {
    const auto found = hotKeys.held.find(kHotKeyRows[i].key);
    if (found != hotKeys.held.end()) held[i] = found->second;
  }
  return held;
}

TEST(HotKeyDialog, OpensWithTheChordsInForce) {
  Harness h;
  // Switched off, another chord, and one the program does not read (its
  // default is in force).
  h.storage.file =
      "[Options]\r\nhotKeySelection=\r\nhotKeyClipboard=shift+ctrl+f9\r\nhotKeyRestore=Ctrl+Q+Q\r\n";
  h.window.FormCreate();
  h.window.PmHotKeysClick();
  ASSERT_EQ(h.view.dialogs.size(), 1u);
  EXPECT_EQ(h.view.dialogs[0], (HotKeyChords{std::nullopt, kCtrlShiftF9, kF12}));
}

// Where the layout takes a chord first and another stands in for it, the
// dialog shows the one the user presses, and OK unchanged keeps it.
TEST(HotKeyDialog, ShowsTheChordThatStandsIn) {
  Harness h;
  const KeyChord winShiftF12{kWin | kShift, FunctionKey(12)};
  h.hotKeys.standIns = {{"Ctrl+Alt+Shift+F12", winShiftF12}};
  h.hotKeys.unreachable = {{"Ctrl+Alt+Shift+F12", "Alt+Shift переключает раскладку"}};
  h.window.FormCreate();
  h.view.whileDialogShown = [&] {
    EXPECT_EQ(h.window.HotKeysChosen(h.view.dialogs.back()), HotKeyProblems{});
  };
  h.window.PmHotKeysClick();
  ASSERT_EQ(h.view.dialogs.size(), 1u);
  EXPECT_EQ(h.view.dialogs[0], (HotKeyChords{kF10, kF11, winShiftF12}));
  EXPECT_EQ(ParseSettings(*h.storage.file).hotKeys[2], FormatKeyChord(winShiftF12));
}

TEST(HotKeyDialog, OkGivesTheKeysTheirChordsAtOnceOrChangesNothing) {
  struct Row {
    const char* name;
    HotKeyChords chosen;
    HotKeyProblems problems;  // all empty: taken
    std::set<std::string> heldElsewhere = {};
    std::map<std::string, std::string> unreachable = {};
  };
  const std::vector<Row> rows = {
      {"new chords", {kCtrlShiftF9, kWinD, kF12}, {}},
      {"two keys swap theirs", {kF11, kF10, kF12}, {}},
      {"one switched off", {kF10, std::nullopt, kF12}, {}},
      {"all switched off", {std::nullopt, std::nullopt, std::nullopt}, {}},
      {"the defaults again", kDefaults, {}},
      {"a letter alone", {KeyChord{0, LetterOrDigit('Q')}, kF11, kF12},
       {"одной этой клавишей нельзя: добавьте Ctrl, Alt или Win", "", ""}},
      {"Space alone", {kF10, KeyChord{0, Key::Space}, kF12},
       {"", "одной этой клавишей нельзя: добавьте Ctrl, Alt или Win", ""}},
      {"the same chord twice", {kCtrlShiftF9, kF11, kCtrlShiftF9},
       {"", "", "то же сочетание, что у «Преобразовать выделение»"}},
      {"another program holds one", {kCtrlShiftF9, kWinD, kF12},
       {"", "занято другой программой", ""}, {"Win+D"}},
      {"another program holds two", {kCtrlShiftF9, kWinD, kF12},
       {"занято другой программой", "занято другой программой", ""}, {"Win+D", "Ctrl+Shift+F9"}},
      {"the desktop takes one first", {kF10, KeyChord{kCtrl | kAlt, FunctionKey(2)}, kF12},
       {"", "Ctrl+Alt+F1…F12 переключают консоли", ""}, {},
       {{"Ctrl+Alt+F2", "Ctrl+Alt+F1…F12 переключают консоли"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    h.window.FormCreate();
    h.window.FormActivate();
    ASSERT_EQ(Held(h.hotKeys), kDefaults);
    h.hotKeys.heldElsewhere = row.heldElsewhere;
    h.hotKeys.unreachable = row.unreachable;
    const std::optional<std::string> fileBefore = h.storage.file;

    const HotKeyProblems problems = h.window.HotKeysChosen(row.chosen);

    EXPECT_EQ(problems, row.problems);
    EXPECT_TRUE(h.view.messages.empty());
    const bool taken = row.problems == HotKeyProblems{};
    EXPECT_EQ(Held(h.hotKeys), taken ? row.chosen : kDefaults);
    if (taken) {
      const Settings saved = ParseSettings(h.storage.file.value_or(""));
      for (std::size_t i = 0; i < kHotKeyRows.size(); ++i) {
        EXPECT_EQ(saved.hotKeys[i], row.chosen[i] ? FormatKeyChord(*row.chosen[i]) : "")
            << kHotKeyRows[i].settingKey;
      }
      // The dialog opened again shows what is in force now.
      h.window.PmHotKeysClick();
      ASSERT_EQ(h.view.dialogs.size(), 1u);
      EXPECT_EQ(h.view.dialogs[0], row.chosen);
    } else {
      EXPECT_EQ(h.storage.file, fileBefore);
    }
  }
}

// A refused OK leaves the dialog open; the user mends the row and OK takes.
TEST(HotKeyDialog, ARefusedChordCanBeMendedInTheSameDialog) {
  Harness h;
  h.window.FormCreate();
  h.hotKeys.heldElsewhere = {"Win+D"};
  HotKeyProblems first, second;
  h.view.whileDialogShown = [&] {
    first = h.window.HotKeysChosen({kF10, kWinD, kF12});
    EXPECT_EQ(Held(h.hotKeys), HotKeyChords{}) << "a refused OK leaves the dialog open";
    second = h.window.HotKeysChosen({kF10, kCtrlShiftF9, kF12});
  };
  h.window.PmHotKeysClick();
  EXPECT_EQ(first[1], "занято другой программой");
  EXPECT_EQ(second, HotKeyProblems{});
  EXPECT_EQ(Held(h.hotKeys), (HotKeyChords{kF10, kCtrlShiftF9, kF12}));
  EXPECT_EQ(ParseSettings(*h.storage.file).hotKeys[1], "Ctrl+Shift+F9");
}

// While the dialog is open no key holds its chord, so any can be pressed
// into a row; «Отмена» closes it without its OK: the keys have their chords
// again, and nothing is saved.
TEST(HotKeyDialog, TheKeysLetGoWhileItIsOpenAndCancelChangesNothing) {
  Harness h;
  h.window.FormCreate();
  const int writes = h.storage.writeCount;
  h.view.whileDialogShown = [&] { EXPECT_EQ(Held(h.hotKeys), HotKeyChords{}); };
  h.window.PmHotKeysClick();
  EXPECT_EQ(h.storage.writeCount, writes);
  EXPECT_EQ(Held(h.hotKeys), kDefaults);
}

// A key another program held at start-up stays off after a refused OK: the
// keys get back only what they really had.
TEST(HotKeyDialog, ARefusedOkGivesBackOnlyWhatTheKeysHad) {
  Harness h;
  h.hotKeys.heldElsewhere = {"Ctrl+Alt+Shift+F11"};
  h.window.FormCreate();
  ASSERT_EQ(Held(h.hotKeys), (HotKeyChords{kF10, std::nullopt, kF12}));
  h.hotKeys.heldElsewhere.insert("Win+D");
  const HotKeyProblems problems = h.window.HotKeysChosen({kWinD, kCtrlShiftF9, kF12});
  EXPECT_EQ(problems[0], "занято другой программой");
  EXPECT_EQ(Held(h.hotKeys), (HotKeyChords{kF10, std::nullopt, kF12}));
}

// Where the desktop binds the keys (Wayland's portal), the dialog shows what
// it bound and where to change it; the keys keep theirs all along.
TEST(HotKeyDialog, ShowsWhatTheDesktopBoundAndLeavesTheKeysAlone) {
  Harness h;
  h.hotKeys.desktop = DesktopHotKeys{{{HotKey::ConvertClipboard, "Meta+Shift+F11"}},
                                     "Клавиши меняются в настройках рабочего стола."};
  h.window.FormCreate();
  const std::size_t registered = h.hotKeys.calls.size();
  h.view.whileDialogShown = [&] { EXPECT_EQ(Held(h.hotKeys), kDefaults); };
  h.window.PmHotKeysClick();
  ASSERT_EQ(h.view.desktopDialogs.size(), 1u);
  ASSERT_TRUE(h.view.desktopDialogs[0]);
  EXPECT_EQ(h.view.desktopDialogs[0]->bound, h.hotKeys.desktop->bound);
  EXPECT_EQ(h.view.desktopDialogs[0]->whereToChange, h.hotKeys.desktop->whereToChange);
  EXPECT_EQ(Held(h.hotKeys), kDefaults);
  EXPECT_EQ(h.hotKeys.calls.size(), registered);

  h.hotKeys.desktop.reset();
  h.window.PmHotKeysClick();
  ASSERT_EQ(h.view.desktopDialogs.size(), 2u);
  EXPECT_FALSE(h.view.desktopDialogs[1]);
}

}  // namespace
}  // namespace tesmira::testing
