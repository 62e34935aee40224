// The real program in a headless Wayland session (scripts/run-wayland-e2e.sh
// starts one, KWin or sway, and says which in TESMIRA_WAYLAND_DESKTOP):
// another program's selected date becomes words on the clipboard without
// the program ever taking the focus.
//
//   KWin: the program binds its keys through the desktop portal; the tests
//   fire them through kglobalaccel (invokeShortcut, deterministic) and, end
//   to end, with real key presses from KWin's fake input.
//   sway: no portal; the keys are bound in sway's configuration to
//   tesmira --trigger, pressed through the virtual keyboard (wtype).
//   GNOME Shell 43 (scripts/run-desktops-e2e.sh gnome-wayland): no portal and
//   no data control; custom shortcuts run tesmira --trigger, pressed as real
//   keys through mutter's remote desktop (tests/wayland/e2e/gnome_control.py).
//
// The selections are read back with wl-paste, a client of its own (under
// GNOME by a GTK window that has the focus, as only such a one may read).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/linux/e2e/e2e_support.h"

namespace tesmira::e2e {
namespace {

constexpr char kDate[] = "13.04.1999";
constexpr char kDateWords[] = "тринадцатое апреля тысяча девятьсот девяносто девятого года";
constexpr char kOtherDate[] = "14.04.1999";
constexpr char kOtherWords[] = "четырнадцатое апреля тысяча девятьсот девяносто девятого года";
constexpr milliseconds kLimit(10000);

std::string Desktop() { return Env("TESMIRA_WAYLAND_DESKTOP"); }

// A selection's text as another client reads it; nothing when none is set.
std::optional<std::string> Paste(bool primary) {
  std::vector<std::string> argv{"wl-paste", "--no-newline"};
  if (primary) argv.push_back("--primary");
  const CommandResult result = RunCommand(argv, milliseconds(3000));
  if (result.status != 0) return std::nullopt;
  return result.out;
}

// Waits until the selection holds `text`; returns what it last held.
std::string WaitForPaste(bool primary, const std::string& text, milliseconds limit = kLimit) {
  std::string last;
  WaitUntil(
      [&] {
        last = Paste(primary).value_or("<none>");
        return last == text;
      },
      limit, milliseconds(100));
  return last;
}

class Wayland : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Desktop().empty() || Env("WAYLAND_DISPLAY").empty()) {
      GTEST_SKIP() << "needs a Wayland session: scripts/run-wayland-e2e.sh";
    }
    program_ = Env("TESMIRA_E2E_PROGRAM");
    ASSERT_FALSE(program_.empty()) << "TESMIRA_E2E_PROGRAM names the program";
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    home_ = MakeTestHome("wayland-" + name);
    // The session's runtime folder (its compositor socket) stays; only the
    // settings are the test's own.
    env_ = {{"XDG_CONFIG_HOME", home_.config.string()}};
    std::filesystem::create_directories(home_.config / "tesmira");
  }

  void TearDown() override {
    for (Process& process : processes_) process.Stop();
    // Copies a trigger started, which this suite did not start itself.
    if (program_.empty()) return;  // skipped before anything started
    std::error_code error;
    const std::filesystem::path program = std::filesystem::canonical(program_, error);
    if (error) return;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      const std::string pid = entry.path().filename().string();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code linkError;
      if (std::filesystem::read_symlink(entry.path() / "exe", linkError) == program) {
        EndProcess(std::stoi(pid));
      }
    }
  }

  // What the program told the user once, counted: it has started and heard
  // back from the desktop about its keys.
  std::size_t SaidCount() {
    std::ifstream file(home_.config / "tesmira" / "said");
    std::size_t lines = 0;
    for (std::string line; std::getline(file, line);) ++lines;
    return lines;
  }

  // Starts the program with its window and waits until it knows its keys.
  void StartProgram() {
    processes_.emplace_back(std::vector<std::string>{program_}, env_, home_.root / "tesmira");
    ASSERT_TRUE(WaitUntil([&] { return SaidCount() > 0; }, kLimit))
        << "the program told nothing about its keys; stderr: " << processes_.back().Stderr();
  }

  CommandResult Trigger(const std::string& word) {
    return RunCommand({program_, "--trigger", word}, milliseconds(20000), env_);
  }

  // `text` owned as a selection by wl-copy, a client of its own, until
  // another program takes the selection.
  void Offer(bool primary, const std::string& text) {
    std::vector<std::string> argv{"wl-copy", "--foreground"};
    if (primary) argv.push_back("--primary");
    argv.push_back(text);
    processes_.emplace_back(argv, EnvChanges{}, home_.root / ("wl-copy-" + text));
    ASSERT_EQ(WaitForPaste(primary, text), text);
  }

  std::string program_;
  TestHome home_;
  EnvChanges env_;
  std::vector<Process> processes_;
};

// ---- KWin: the portal's global shortcuts.

class Kwin : public Wayland {
 protected:
  void SetUp() override {
    Wayland::SetUp();
    if (IsSkipped()) return;
    if (Desktop() != "kwin") GTEST_SKIP() << "a KWin session's test";
  }

  // The program's shortcut as the user's desktop would fire it.
  static bool Invoke(const std::string& id) {
    return RunCommand({"dbus-send", "--session", "--type=method_call",
                       "--dest=org.kde.kglobalaccel", "/component/tesmira",
                       "org.kde.kglobalaccel.Component.invokeShortcut", "string:" + id},
                      milliseconds(5000))
               .status == 0;
  }

  static std::string ShortcutNames() {
    return RunCommand({"dbus-send", "--session", "--print-reply", "--dest=org.kde.kglobalaccel",
                       "/component/tesmira", "org.kde.kglobalaccel.Component.shortcutNames"},
                      milliseconds(5000))
        .out;
  }

  // A Qt window of another program, focused, with `text` selected.
  void SelectInAnotherWindow(const std::string& text) {
    const std::string window = Env("TESMIRA_SELECTION_WINDOW");
    ASSERT_FALSE(window.empty()) << "TESMIRA_SELECTION_WINDOW names the test window";
    processes_.emplace_back(std::vector<std::string>{window, text}, EnvChanges{},
                            home_.root / "selection-window");
    Process& owner = processes_.back();
    ASSERT_TRUE(WaitUntil([&] { return owner.Stdout() == "selected\n"; }, kLimit))
        << owner.Stderr();
    ASSERT_EQ(WaitForPaste(true, text), text);
  }
};

TEST_F(Kwin, ShortcutsAreBoundAndTheSelectionBecomesWords) {
  // The default chords: Ctrl+Alt+Shift+F10 is a console switch on Wayland,
  // so the desktop is asked for Win+Shift+F10.
  StartProgram();
  const std::string names = ShortcutNames();
  for (const char* id : {"\"selection\"", "\"clipboard\"", "\"restore\""}) {
    EXPECT_NE(names.find(id), std::string::npos) << names;
  }
  EXPECT_EQ(SaidCount(), 1u);

  SelectInAnotherWindow(kDate);
  ASSERT_TRUE(Invoke("selection"));
  EXPECT_EQ(WaitForPaste(false, kDateWords), kDateWords);
  // The selection itself is left as it was.
  EXPECT_EQ(Paste(true), kDate);

  // The same through the keyboard: KWin matches the keys, the portal tells
  // the program.
  const std::string fakeKey = Env("TESMIRA_FAKE_KEY");
  ASSERT_FALSE(fakeKey.empty()) << "TESMIRA_FAKE_KEY names the key injector";
  Offer(true, kOtherDate);
  // Win, Shift, F10 as evdev codes.
  const CommandResult keys = RunCommand({fakeKey, "125+42+68"}, milliseconds(5000));
  ASSERT_EQ(keys.status, 0) << keys.err;
  EXPECT_EQ(WaitForPaste(false, kOtherWords), kOtherWords);
}

// The hot-key dialog (Ctrl+K in the window) shows what the desktop bound for
// each key, read-only, and where to change it.
TEST_F(Kwin, HotKeyDialogShowsWhatTheDesktopBound) {
  env_["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
  StartProgram();
  const std::string fakeKey = Env("TESMIRA_FAKE_KEY");
  ASSERT_FALSE(fakeKey.empty()) << "TESMIRA_FAKE_KEY names the key injector";
  const pid_t pid = processes_.back().pid();
  // Return closes the box that told which keys work; then the window has
  // the focus.
  std::string texts;
  ASSERT_TRUE(WaitUntil(
      [&] {
        texts = Atspi({"texts", std::to_string(pid)}).out;
        return texts.find("назначает рабочий стол. Работают") != std::string::npos;
      },
      kLimit))
      << texts;
  ASSERT_EQ(RunCommand({fakeKey, "28"}, milliseconds(5000)).status, 0);
  const bool shown = WaitUntil(
      [&] {
        // Ctrl+K as evdev codes.
        RunCommand({fakeKey, "29+37"}, milliseconds(5000));
        texts = Atspi({"texts", std::to_string(pid)}).out;
        return texts.find("Клавиши назначает рабочий стол") != std::string::npos;
      },
      kLimit, milliseconds(1000));
  ASSERT_TRUE(shown) << "no hot-key dialog; the program's texts:\n" << texts;
  for (const char* caption :
       {"Преобразовать выделение", "Преобразовать буфер обмена", "Показать окно"}) {
    EXPECT_NE(texts.find(caption), std::string::npos) << caption << "\n" << texts;
  }
  // KWin bound all three (Win in place of the console switches' Ctrl+Alt).
  EXPECT_EQ(texts.find("не назначено"), std::string::npos) << texts;
  EXPECT_NE(texts.find("F10"), std::string::npos) << texts;
  EXPECT_NE(texts.find("F12"), std::string::npos) << texts;
}

TEST_F(Kwin, ClipboardKeyAndTheWordsStayServed) {
  StartProgram();
  Offer(false, kDate);
  ASSERT_TRUE(Invoke("clipboard"));
  EXPECT_EQ(WaitForPaste(false, kDateWords), kDateWords);
  // wl-copy gave up the clipboard; the program serves it from now on.
  ::usleep(500 * 1000);
  EXPECT_EQ(Paste(false), kDateWords);
  EXPECT_EQ(Paste(false), kDateWords);
}

// ---- sway: no portal; the desktop's own bindings run tesmira --trigger.

class Sway : public Wayland {
 protected:
  void SetUp() override {
    Wayland::SetUp();
    if (IsSkipped()) return;
    if (Desktop() != "sway") GTEST_SKIP() << "a sway session's test";
  }

  void TearDown() override {
    Bind("");
    Wayland::TearDown();
  }

  // Replaces sway's test bindings by `lines` and reloads its configuration.
  static void Bind(const std::string& lines) {
    const std::filesystem::path session = Env("TESMIRA_SESSION");
    if (session.empty()) return;
    std::ofstream(session / "bindings.conf") << lines;
    RunCommand({"swaymsg", "reload"}, milliseconds(5000));
  }
};

TEST_F(Sway, TriggerConvertsTheSelectionAndTheClipboard) {
  StartProgram();
  Offer(true, kDate);
  const CommandResult selection = Trigger("selection");
  EXPECT_EQ(selection.status, 0) << selection.err;
  EXPECT_EQ(WaitForPaste(false, kDateWords), kDateWords);
  EXPECT_EQ(Paste(true), kDate);

  Offer(false, kOtherDate);
  const CommandResult clipboard = Trigger("clipboard");
  EXPECT_EQ(clipboard.status, 0) << clipboard.err;
  EXPECT_EQ(WaitForPaste(false, kOtherWords), kOtherWords);
}

TEST_F(Sway, KeyBoundInSwayRunsTheTrigger) {
  StartProgram();
  // sway runs the command with its own environment: the settings folder
  // does not matter to a trigger, the runtime folder (the running copy's
  // socket) is the session's.
  Bind("bindsym Ctrl+Alt+Shift+d exec " + program_ + " --trigger selection\n");
  Offer(true, kDate);
  // -s: sway's headless seat gets its keyboard with the first keys.
  const CommandResult keys = RunCommand({"wtype", "-s", "300", "-M", "ctrl", "-M", "alt", "-M",
                                         "shift", "d", "-m", "shift", "-m", "alt", "-m", "ctrl"},
                                        milliseconds(5000));
  ASSERT_EQ(keys.status, 0) << keys.err;
  EXPECT_EQ(WaitForPaste(false, kDateWords), kDateWords);
}

TEST_F(Sway, TriggerWithNoCopyRunningStartsOne) {
  Offer(true, kDate);
  const CommandResult result = Trigger("selection");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(WaitForPaste(false, kDateWords), kDateWords);
  // A copy started in the background tells nothing (no window is open).
  EXPECT_EQ(SaidCount(), 0u);
}

// ---- GNOME Shell 43: custom shortcuts run tesmira --trigger; only the
// focused program reads or sets the clipboard.

class Gnome : public Wayland {
 protected:
  static constexpr char kTitle[] = "Tesmira 1.03";
  static constexpr char kKeysPath[] = "/org/gnome/settings-daemon/plugins/media-keys/";

  void SetUp() override {
    Wayland::SetUp();
    if (IsSkipped()) return;
    if (Desktop() != "gnome") GTEST_SKIP() << "a GNOME session's test";
    control_ = Env("TESMIRA_GNOME_CONTROL");
    ASSERT_FALSE(control_.empty()) << "TESMIRA_GNOME_CONTROL names gnome_control.py";
    env_["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";  // the window's texts, read back
  }

  void TearDown() override {
    if (!control_.empty())
      Gsettings({"reset", "org.gnome.settings-daemon.plugins.media-keys", "custom-keybindings"});
    Wayland::TearDown();
  }

  static bool Gsettings(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"gsettings"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, milliseconds(5000)).status == 0;
  }

  // Custom shortcuts as Settings → Keyboard makes them: each chord runs
  // `tesmira --trigger WORD`.
  void Bind(const std::vector<std::pair<std::string, std::string>>& chords) {
    std::string list = "[";
    for (std::size_t i = 0; i < chords.size(); ++i) {
      const std::string path =
          std::string(kKeysPath) + "custom-keybindings/tesmira" + std::to_string(i) + "/";
      const std::string schema =
          "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:" + path;
      ASSERT_TRUE(Gsettings({"set", schema, "name", "Tesmira " + chords[i].second}));
      ASSERT_TRUE(
          Gsettings({"set", schema, "command", program_ + " --trigger " + chords[i].second}));
      ASSERT_TRUE(Gsettings({"set", schema, "binding", chords[i].first}));
      list += (i > 0 ? ", '" : "'") + path + "'";
    }
    ASSERT_TRUE(Gsettings(
        {"set", "org.gnome.settings-daemon.plugins.media-keys", "custom-keybindings", list + "]"}));
    ::usleep(500 * 1000);  // gsd-media-keys asks the shell for the new chords
  }

  CommandResult Control(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/python3", control_};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, milliseconds(15000));
  }

  // Real keys of the session's keyboard.
  void Press(const std::string& keys) {
    const CommandResult result = Control({"keys", keys});
    ASSERT_EQ(result.status, 0) << result.err;
  }

  // The title of the window with the keyboard focus.
  std::string FocusedTitle() {
    std::istringstream lines(Control({"windows"}).out);
    for (std::string line; std::getline(lines, line);) {
      if (line.size() > 2 && line.substr(line.size() - 2) == "\t1") {
        return line.substr(0, line.size() - 2);
      }
    }
    return "<none>";
  }

  // A GTK window of another program that copies `text` once it has the focus.
  void Copy(const std::string& text) {
    processes_.emplace_back(std::vector<std::string>{"/usr/bin/python3", control_, "copy", text},
                            EnvChanges{}, home_.root / ("copy-" + text));
    Process& owner = processes_.back();
    ASSERT_TRUE(WaitUntil([&] { return owner.Stdout() == "copied\n"; }, kLimit)) << owner.Stderr();
    ASSERT_EQ(Clipboard(), text);
  }

  // The clipboard as a newly focused GTK window of its own reads it.
  std::string Clipboard() {
    const CommandResult result = Control({"paste"});
    if (result.status != 0) return "<unread: " + result.err + ">";
    return result.out.empty() ? result.out : result.out.substr(0, result.out.size() - 1);
  }

  // The texts of the program's fields, waited for until they hold `text`.
  bool WindowShows(const std::string& text) {
    const pid_t pid = processes_.front().pid();
    return WaitUntil(
        [&] {
          return Atspi({"contents", std::to_string(pid)}, env_).out.find(text) != std::string::npos;
        },
        kLimit, milliseconds(200));
  }

  std::string control_;
};

// The key brings the window forward (mutter gives the focus to a window new
// on the screen, which the window becomes: the command runs without an
// activation token) and converts the date on the clipboard. The words stay
// selected in the window: mutter takes onto the clipboard only what comes
// with an input event newer than the copy's, and the window has had none.
// Why is told once; the selection's key does the same. The user's Ctrl+C
// in the window then copies the words, even though the box the program told
// at start about its keys was still open when the first key came (it would
// have stayed behind the new window, holding back its keys).
TEST_F(Gnome, CustomShortcutBringsTheWindowForwardForTheClipboardsDate) {
  Bind({{"<Super><Shift>F11", "clipboard"},
        {"<Super><Shift>F10", "selection"},
        {"<Super><Shift>F12", "restore"}});
  StartProgram();
  const std::size_t toldAtStart = SaidCount();
  Copy(kDate);
  Press("Super_L+Shift_L+F11");
  EXPECT_TRUE(WindowShows(kDateWords));
  ASSERT_TRUE(WaitUntil([&] { return SaidCount() == toldAtStart + 1; }, kLimit));
  EXPECT_EQ(FocusedTitle(), kTitle);  // the message told once, over the window
  EXPECT_EQ(Clipboard(), kDate);

  Press("Return");  // its OK
  Copy(kOtherDate);
  Press("Super_L+Shift_L+F10");
  EXPECT_TRUE(WindowShows(kOtherWords));
  EXPECT_EQ(FocusedTitle(), kTitle);  // the window itself now
  EXPECT_EQ(SaidCount(), toldAtStart + 1);
  // The user's Ctrl+C is an input event of the window's own: the words
  // selected in it go onto the clipboard (reading the clipboard focuses a
  // window of its own, so only now).
  Press("Control_L+c");
  EXPECT_EQ(Clipboard(), kOtherWords);

  // The restore key brings the window forward from behind another program's.
  Copy(kDate);
  ASSERT_NE(FocusedTitle(), kTitle);
  Press("Super_L+Shift_L+F12");
  EXPECT_TRUE(WaitUntil([&] { return FocusedTitle() == kTitle; }, kLimit))
      << "the focus is in " << FocusedTitle();
  EXPECT_TRUE(WindowShows(kOtherWords));  // nothing converted

  // So does a second start from a terminal, which brings no right to the
  // focus either.
  Copy(kDate);
  ASSERT_NE(FocusedTitle(), kTitle);
  const CommandResult second = RunCommand({program_}, milliseconds(20000), env_);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(WaitUntil([&] { return FocusedTitle() == kTitle; }, kLimit))
      << "the focus is in " << FocusedTitle();
}

}  // namespace
}  // namespace tesmira::e2e
