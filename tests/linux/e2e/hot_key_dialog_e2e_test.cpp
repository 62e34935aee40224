// The hot-key dialog of the running program, opened from the tray icon's
// menu and with Ctrl+K and driven by the keyboard alone (XTEST): a chord
// pressed into a row's field takes at once and is written to the settings
// file; with the Russian layout active a key is named by its Latin letter or
// digit; a chord another X client holds is named in the dialog and changes
// nothing; «Нет», «По умолчанию», «Отмена», and chords in force pressed into
// other rows (they do not fire while the dialog is open).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/linux/e2e/desktop_fixture.h"

namespace tesmira::e2e {
namespace {

constexpr char kDialogTitle[] = "Горячие клавиши";
constexpr std::uint32_t kKeysymF9 = 0xffc6;
constexpr std::uint16_t kCtrlShift = 1 | 4;  // Shift, Control

// The dialog's keyboard order from its first field: a field and «Нет» for
// each row, then «По умолчанию», OK, «Отмена».
constexpr int kTabsToClipboardField = 2;
constexpr int kTabsToClipboardOff = 3;
constexpr int kTabsToDefaults = 6;

class HotKeyDialog : public DesktopTest {
 protected:
  void StartWithAccessibility() {
    EnvChanges env = home_.env;
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    process_ = &Start({program_}, "tesmira", env);
    const std::optional<WindowId> window =
        WaitForWindow(process_->pid(), kTitle, milliseconds(5000));
    ASSERT_TRUE(window.has_value()) << "no window";
    window_ = *window;
  }

  // Ctrl+K in the window.
  WindowId OpenWithCtrlK() {
    Xdotool({"windowactivate", "--sync", std::to_string(window_)});
    EXPECT_TRUE(PressKeys("ctrl+k"));
    return WaitForDialog();
  }

  WindowId WaitForDialog() {
    std::vector<WindowId> dialogs;
    EXPECT_TRUE(WaitUntil([&] { return !(dialogs = WindowsNamed(kDialogTitle, true)).empty(); },
                          milliseconds(5000)))
        << "no window titled " << kDialogTitle;
    if (dialogs.empty()) return 0;
    Xdotool({"windowactivate", "--sync", std::to_string(dialogs.front())});
    return dialogs.front();
  }
  bool WaitDialogClosed() {
    return WaitUntil([&] { return WindowsNamed(kDialogTitle, true).empty(); }, milliseconds(5000));
  }

  // Presses the keys named, one after another ("Tab ctrl+shift+F9").
  static bool Press(const std::string& keys) {
    std::vector<std::string> argv{"key"};
    std::istringstream words(keys);
    for (std::string word; words >> word;) argv.push_back(word);
    return Xdotool(argv);
  }
  // Presses Tab `count` times, then `keys`.
  static void Keys(int count, const std::string& keys) {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(PressKeys("Tab"));
    if (!keys.empty()) {
      ASSERT_TRUE(Press(keys));
    }
  }

  std::string Settings() const {
    std::ifstream file(home_.config / "tesmira" / "tesmira.ini", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  bool WaitSettingsHold(const std::string& line) {
    return WaitUntil([&] { return Settings().find(line + "\r\n") != std::string::npos; },
                     milliseconds(5000));
  }

  // Waits until the program's objects on the accessibility bus hold `text`
  // (`what`: "texts", their names, or "contents", the fields' texts);
  // `held` gets what they held last.
  bool WaitAtspiHolds(const std::string& what, const std::string& text, std::string& held) {
    return WaitUntil(
        [&] {
          held = Atspi({what, std::to_string(process_->pid())}).out;
          return held.find(text) != std::string::npos;
        },
        milliseconds(5000));
  }

  // Whether `keys` converts "1999" on the clipboard; a key that does not
  // fire leaves the clipboard untouched for a while.
  bool Converts(const std::string& keys) {
    Process xclip = OfferSelection("clipboard", "1999", home_.root / "xclip");
    x_.StartCountingClipboard();
    EXPECT_TRUE(PressKeys(keys));
    const bool converted =
        WaitForSelection("clipboard", kYearWords, milliseconds(2000)) == kYearWords;
    if (!converted) {
      EXPECT_EQ(x_.ClipboardChanges(), 0);
    }
    return converted;
  }

  Process* process_ = nullptr;
  WindowId window_ = 0;
};

TEST_F(HotKeyDialog, ChordPressedInTheTrayMenusDialogTakesAtOnce) {
  const Process& trayer = StartTrayer();
  ASSERT_NO_FATAL_FAILURE(StartWithAccessibility());
  Minimise(window_);
  ASSERT_TRUE(WaitState(window_, "Withdrawn")) << "the window did not go to the tray";
  const WindowId icon = IconIn(trayer);
  ASSERT_NE(icon, 0u) << "no icon in trayer";
  // The menu: «Показать», «Горячие клавиши…», «Закрыть».
  Xdotool({"mousemove", "--window", std::to_string(icon), "5", "5", "click", "3"});
  std::this_thread::sleep_for(milliseconds(500));
  ASSERT_TRUE(Press("Down Down Return"));
  ASSERT_NE(WaitForDialog(), 0u);

  Keys(kTabsToClipboardField, "ctrl+shift+F9");
  ASSERT_TRUE(PressKeys("Return"));
  EXPECT_TRUE(WaitDialogClosed()) << "OK did not close the dialog";
  EXPECT_TRUE(WaitSettingsHold("hotKeyClipboard=Ctrl+Shift+F9")) << Settings();
  EXPECT_TRUE(Converts("ctrl+shift+F9")) << "the new chord does not convert";
  EXPECT_FALSE(Converts(std::string(kHotKeys) + "F11")) << "the old chord still converts";
}

TEST_F(HotKeyDialog, ChordAnotherProgramHoldsIsNamedAndNothingChanges) {
  ASSERT_NO_FATAL_FAILURE(StartWithAccessibility());
  const WindowId dialog = OpenWithCtrlK();
  ASSERT_NE(dialog, 0u);
  Keys(kTabsToClipboardField, "ctrl+shift+F9");
  // Grabbed before the press, the chord would go to the other client, not
  // into the field.
  const std::uint8_t f9 = x_.Keycode(kKeysymF9);
  ASSERT_NE(f9, 0);
  ASSERT_TRUE(x_.GrabKey(f9, kCtrlShift));
  ASSERT_TRUE(PressKeys("Return"));
  std::string texts;
  EXPECT_TRUE(WaitAtspiHolds("texts", "занято другой программой", texts))
      << "the dialog does not name the taken chord:\n"
      << texts;
  EXPECT_FALSE(WindowsNamed(kDialogTitle, true).empty()) << "the dialog closed";
  ASSERT_TRUE(PressKeys("Escape"));
  EXPECT_TRUE(WaitDialogClosed()) << "Esc did not close the dialog";
  EXPECT_EQ(Settings().find("hotKeyClipboard=Ctrl+Shift+F9"), std::string::npos) << Settings();
  EXPECT_TRUE(Converts(std::string(kHotKeys) + "F11")) << "the old chord went";
  x_.UngrabKey(f9, kCtrlShift);
}

// With the Russian layout active the key of D gives В, and the key of 1
// with Shift "!": Qt names Alt+Shift on the key of D Alt+Shift+В (it looks
// for a Latin letter only with Ctrl). The fields take each key as the hot
// keys grab it, and Ctrl+Alt+D then converts in the Russian layout.
TEST_F(HotKeyDialog, ChordsPressedWithTheRussianLayoutActive) {
  ASSERT_NO_FATAL_FAILURE(UseRussianLayout());
  ASSERT_NO_FATAL_FAILURE(StartWithAccessibility());
  ASSERT_NE(OpenWithCtrlK(), 0u);
  // xdotool presses a key in the layout that has its keysym: the Cyrillic
  // ones in the Russian layout, as the user does.
  ASSERT_NO_FATAL_FAILURE(Keys(0, "alt+shift+Cyrillic_ve"));
  ASSERT_NO_FATAL_FAILURE(Keys(2, "ctrl+alt+Cyrillic_ve"));
  ASSERT_NO_FATAL_FAILURE(Keys(2, "ctrl+shift+1"));
  std::string contents;
  EXPECT_TRUE(WaitAtspiHolds("contents", "Alt+Shift+D\nCtrl+Alt+D\nCtrl+Shift+1\n", contents))
      << "the fields show:\n"
      << contents;
  ASSERT_TRUE(PressKeys("Return"));
  EXPECT_TRUE(WaitDialogClosed()) << "OK did not close the dialog";
  EXPECT_TRUE(WaitSettingsHold("hotKeySelection=Alt+Shift+D")) << Settings();
  EXPECT_TRUE(WaitSettingsHold("hotKeyClipboard=Ctrl+Alt+D")) << Settings();
  EXPECT_TRUE(WaitSettingsHold("hotKeyRestore=Ctrl+Shift+1")) << Settings();
  EXPECT_EQ(x_.KeyboardGroup(), 1) << "the Russian layout went";
  EXPECT_TRUE(Converts("ctrl+alt+Cyrillic_ve")) << "Ctrl+Alt+D does not convert";
}

// One program through the steps, each from the state the one before left.
TEST_F(HotKeyDialog, OffDefaultsCancelAndChordsInForceInOtherRows) {
  const struct Row {
    const char* name;
    int tabs;          // from the first field
    const char* keys;  // pressed there; then OK, or Esc
    bool cancel;
    const char* clipboardLine;  // the settings file's, after it
    const char* selectionLine;
    const char* clipboardKey;  // the function key of Ctrl+Alt+Shift that is tried after it
    bool converts;             // on the clipboard
  } kRows[] = {
      {"«Нет» switches the clipboard's key off", kTabsToClipboardOff, "space", false,
       "hotKeyClipboard=", "hotKeySelection=Ctrl+Alt+Shift+F10", "F11", false},
      {"«По умолчанию» brings it back", kTabsToDefaults, "space", false,
       "hotKeyClipboard=Ctrl+Alt+Shift+F11", "hotKeySelection=Ctrl+Alt+Shift+F10", "F11", true},
      {"«Отмена» changes nothing", kTabsToClipboardField, "ctrl+shift+F9", true,
       "hotKeyClipboard=Ctrl+Alt+Shift+F11", "hotKeySelection=Ctrl+Alt+Shift+F10", "F11", true},
      // The chords in force go into the fields without firing, and swap.
      {"two keys swap their chords", 0, "ctrl+alt+shift+F11 Tab Tab ctrl+alt+shift+F10", false,
       "hotKeyClipboard=Ctrl+Alt+Shift+F10", "hotKeySelection=Ctrl+Alt+Shift+F11", "F10", true},
  };
  ASSERT_NO_FATAL_FAILURE(StartWithAccessibility());
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Process xclip = OfferSelection("clipboard", "1999", home_.root / "xclip");
    x_.StartCountingClipboard();
    ASSERT_NE(OpenWithCtrlK(), 0u);
    ASSERT_NO_FATAL_FAILURE(Keys(row.tabs, row.keys));
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(x_.ClipboardChanges(), 0) << "a key fired while the dialog was open";
    ASSERT_TRUE(PressKeys(row.cancel ? "Escape" : "Return"));
    ASSERT_TRUE(WaitDialogClosed()) << "the dialog stayed open";
    xclip.Stop();
    if (!row.cancel) {
      EXPECT_TRUE(WaitSettingsHold(row.clipboardLine)) << Settings();
      EXPECT_TRUE(WaitSettingsHold(row.selectionLine)) << Settings();
    }
    EXPECT_EQ(Converts(std::string(kHotKeys) + row.clipboardKey), row.converts);
  }
}

}  // namespace
}  // namespace tesmira::e2e
