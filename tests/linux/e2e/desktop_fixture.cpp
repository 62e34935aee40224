#include "tests/linux/e2e/desktop_fixture.h"

#include <xcb/xproto.h>

#include <regex>
#include <sstream>
#include <thread>

namespace tesmira::e2e {

namespace {

constexpr milliseconds kWindowLimit(15000);
constexpr milliseconds kStateLimit(5000);
constexpr std::uint32_t kKeysymF12 = 0xffc9;
// Mod1 is the modifier that the usual X keymaps give to Alt.
constexpr std::uint16_t kCtrlAltShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;

// The same two numbers size the xterm and later divide its pixel size into cells, so a window 240
// pixels wide gives 240 / 40 = 6 pixels a cell.
constexpr int kTerminalColumns = 40;
constexpr int kTerminalRows = 4;

}  // namespace

void DesktopTest::SetUp() {
  program_ = Env("TESMIRA_E2E_PROGRAM");
  if (program_.empty() || Env("DISPLAY").empty()) {
    GTEST_SKIP() << "no desktop session: run these tests through scripts/run-linux-e2e.sh";
  }
  ASSERT_TRUE(x_.ok()) << "cannot connect to " << Env("DISPLAY");
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  home_ = MakeTestHome(std::string(test->test_suite_name()) + "." + test->name());
  // The keyboard as a fresh session has it, whatever the test before did.
  UsePlainLayout();
  RunCommand({"xset", "r", "rate"}, milliseconds(5000));
  SetNumLock(false);
  x_.ClearSelection("PRIMARY");
  x_.ClearSelection("CLIPBOARD");
}

void DesktopTest::TearDown() {
  // The loop makes the order certain, last started first; destroying a std::list promises none.
  // Stop blocks until the child has ended or its waits run out.
  while (!processes_.empty()) {
    processes_.back().Stop();
    processes_.pop_back();
  }
}

Process& DesktopTest::Start(const std::vector<std::string>& argv, const std::string& logName,
                            const EnvChanges& env, const std::string& input) {
  // The list's size keeps log names apart: a trayer started first logs to trayer-0, the program
  // after it to tesmira-1.
  const std::string stem = logName + "-" + std::to_string(processes_.size());
  // A std::list never moves its elements, so references from earlier calls stay valid when more
  // children are added.
  processes_.emplace_back(argv, env, home_.root / stem, input);
  return processes_.back();
}

DesktopTest::Launched DesktopTest::StartProgram(const EnvChanges& extra, const std::string& path) {
  EnvChanges env = home_.env;
  // The caller's values win over the test folder's, and an empty one removes the variable from the
  // child's environment.
  for (const auto& [name, value] : extra) env[name] = value;
  Launched launched;
  launched.process = &Start({path.empty() ? program_ : path}, "tesmira", env);
  const std::optional<WindowId> window =
      WaitForWindow(launched.process->pid(), kTitle, kWindowLimit);
  // ADD_FAILURE does not end the test: the caller gets window 0, with process still set.
  if (!window) {
    ADD_FAILURE() << "the program showed no window; its stderr: " << launched.process->Stderr();
    return launched;
  }
  launched.window = *window;
  // The hot keys are grabbed right after the window shows: wait until a
  // grab of Ctrl+Alt+Shift+F12 of our own is refused.
  const std::uint8_t f12 = x_.Keycode(kKeysymF12);
  const bool grabbed = WaitUntil(
      [&] {
        // Success means nobody holds the combination yet. Our grab is released at once, since
        // keeping it would make the server refuse the program's.
        if (!x_.GrabKey(f12, kCtrlAltShift)) return true;
        x_.UngrabKey(f12, kCtrlAltShift);
        return false;
      },
      milliseconds(5000));
  EXPECT_TRUE(grabbed) << "the program did not grab its hot keys";
  return launched;
}

bool DesktopTest::DesktopTray() { return Env("TESMIRA_E2E_TRAY") == "desktop"; }

Process& DesktopTest::StartTrayer() {
  if (DesktopTray()) {
    // Either tray: the XEmbed selection, or a StatusNotifierItem host (Plasma has only that).
    const auto hostRegistered = [] {
      return RunCommand(
                 {"gdbus", "call", "--session", "-t", "3", "-d", "org.kde.StatusNotifierWatcher",
                  "-o", "/StatusNotifierWatcher", "-m", "org.freedesktop.DBus.Properties.Get",
                  "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"},
                 milliseconds(5000))
                 .out.find("true") != std::string::npos;
    };
    EXPECT_TRUE(x_.SelectionOwner("_NET_SYSTEM_TRAY_S0") != 0 || hostRegistered())
        << "the desktop's panel has no notification area";
    processes_.emplace_back();
    return processes_.back();
  }
  Process& trayer = Start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                           "--height", "32", "--expand", "false", "--SetDockType", "true"},
                          "trayer");
  EXPECT_TRUE(
      WaitUntil([&] { return x_.SelectionOwner("_NET_SYSTEM_TRAY_S0") != 0; }, milliseconds(10000)))
      << "trayer did not take the tray selection: " << trayer.Stderr();
  return trayer;
}

WindowId DesktopTest::IconIn(const Process& trayer, milliseconds limit) {
  static const std::regex iconLine("(0x[0-9a-f]+) [^\\n]*\\(\"tesmira\"");
  WindowId icon = 0;
  WaitUntil(
      [&] {
        const CommandResult windows = RunCommand(
            {"xdotool", "search", "--pid", std::to_string(trayer.pid())}, milliseconds(5000));
        std::istringstream ids(windows.out);
        std::string id;
        while (std::getline(ids, id)) {
          const CommandResult tree =
              RunCommand({"xwininfo", "-tree", "-id", id}, milliseconds(5000));
          std::smatch match;
          if (std::regex_search(tree.out, match, iconLine)) {
            icon = static_cast<WindowId>(std::stoul(match[1], nullptr, 16));
            return true;
          }
        }
        return false;
      },
      limit, milliseconds(100));
  return icon;
}

bool DesktopTest::NumLockOn() {
  const CommandResult query = RunCommand({"xset", "q"}, milliseconds(5000));
  // "off" cannot match, because its second letter differs from that of "on". If xset fails, its
  // empty output reads as NumLock off.
  static const std::regex numLock("Num Lock:\\s+on");
  return std::regex_search(query.out, numLock);
}

void DesktopTest::SetNumLock(bool on) {
  // The key is a toggle, so pressing it in the wanted state would switch NumLock the wrong way.
  if (NumLockOn() == on) return;
  PressKeys("Num_Lock");
  EXPECT_TRUE(WaitUntil([&] { return NumLockOn() == on; }, milliseconds(3000)))
      << "NumLock did not turn " << (on ? "on" : "off");
}

bool DesktopTest::GnomeLayouts() { return Env("XDG_CURRENT_DESKTOP") == "GNOME"; }

bool DesktopTest::SetGnomeLayouts(const std::string& sources) {
  const std::vector<std::string> key{"org.gnome.desktop.input-sources", "sources"};
  const auto gsettings = [&](const std::string& verb, const std::string& value = {}) {
    std::vector<std::string> argv{"gsettings", verb, key[0], key[1]};
    if (!value.empty()) argv.push_back(value);
    return RunCommand(argv, milliseconds(5000));
  };
  if (gsettings("get").out == sources + "\n") return false;
  EXPECT_EQ(gsettings("set", sources).status, 0) << "gsettings could not set the input sources";
  return true;
}

void DesktopTest::SettleGnomeLayouts() {
  // The shell applies new input sources in more than one step and says
  // nothing when it is done; a terminal started in between can come up one
  // cell large.
  std::this_thread::sleep_for(milliseconds(1000));
}

void DesktopTest::UsePlainLayout() {
  if (GnomeLayouts()) {
    if (!SetGnomeLayouts("[('xkb', 'us')]")) return;
    EXPECT_TRUE(WaitUntil(
        [&] {
          const std::string query = RunCommand({"setxkbmap", "-query"}, milliseconds(5000)).out;
          return query.find(",ru") == std::string::npos && x_.KeyboardGroup() == 0;
        },
        milliseconds(5000)))
        << "GNOME Shell kept the Russian layout";
    SettleGnomeLayouts();
    return;
  }
  RunCommand({"setxkbmap", "-layout", "us", "-option", ""}, milliseconds(5000));
  x_.LockKeyboardGroup(0);
}

void DesktopTest::UseRussianLayout() {
  // The layout change also makes the program grab its keys again.
  if (GnomeLayouts()) {
    // GNOME Shell puts its own input sources back over setxkbmap's: they are
    // set as its user sets them, and the second chosen with its Super+Space.
    SetGnomeLayouts("[('xkb', 'us'), ('xkb', 'ru')]");
    ASSERT_TRUE(WaitUntil(
        [&] {
          return RunCommand({"setxkbmap", "-query"}, milliseconds(5000)).out.find("us,ru") !=
                 std::string::npos;
        },
        milliseconds(5000)))
        << "GNOME Shell did not take the layouts";
    ASSERT_TRUE(PressKeys("super+space"));
    ASSERT_TRUE(WaitUntil([&] { return x_.KeyboardGroup() == 1; }, milliseconds(5000)))
        << "the Russian layout did not become active";
    return;
  }
  ASSERT_EQ(RunCommand({"setxkbmap", "-layout", "us,ru"}, milliseconds(5000)).status, 0);
  x_.LockKeyboardGroup(1);
  ASSERT_EQ(x_.KeyboardGroup(), 1) << "the Russian layout did not become active";
}

void DesktopTest::ExpectMessageBox(pid_t pid, const std::string& text) {
  std::vector<WindowId> dialogs;
  // The condition stores each poll's result in dialogs, so the list that ended the wait is the one
  // used below, and front() has an element.
  ASSERT_TRUE(WaitUntil([&] { return !(dialogs = Dialogs(kTitle)).empty(); }, milliseconds(5000)))
      << "no message box titled " << kTitle;
  const CommandResult texts = Atspi({"texts", std::to_string(pid)});
  // A wrong text does not stop the function here, so the box is still closed and cannot get in the
  // way of later steps.
  EXPECT_NE(texts.out.find(text), std::string::npos)
      << "the message box does not say \"" << text << "\"; the window's texts:\n"
      << texts.out << texts.err;
  // Return presses the box's one button.
  Xdotool({"windowactivate", "--sync", std::to_string(dialogs.front()), "key", "Return"});
  EXPECT_TRUE(WaitUntil([&] { return Dialogs(kTitle).empty(); }, milliseconds(5000)))
      << "Return did not close the message box";
}

void DesktopTest::Minimise(WindowId window) {
  ASSERT_TRUE(Xdotool({"windowminimize", std::to_string(window)}));
}

bool DesktopTest::WaitShown(WindowId window) {
  // Both are needed: WM_STATE is what the window manager wrote, while viewable means that the
  // server has the window and its ancestors mapped.
  return WaitUntil([&] { return WmState(window) == "Normal" && IsViewable(window); }, kStateLimit,
                   milliseconds(100));
}

bool DesktopTest::WaitState(WindowId window, const std::string& state) {
  return WaitUntil([&] { return WmState(window) == state; }, kStateLimit, milliseconds(100));
}

DesktopTest::Terminal DesktopTest::StartTerminal(const std::string& text, bool dotInWords) {
  std::vector<std::string> argv{
      "xterm",
      "-b",
      "0",
      "-fn",
      "fixed",
      "-geometry",
      std::to_string(kTerminalColumns) + "x" + std::to_string(kTerminalRows) + "+100+100",
      "-T",
      "tesmira e2e terminal"};
  if (dotInWords) argv.insert(argv.end(), {"-xrm", "XTerm*charClass: 46:48"});
  // The shell prints the text and then waits, bounded, to be ended.
  argv.insert(argv.end(), {"-e", "/bin/sh", "-c", "printf '%s' \"$0\"; exec sleep 120", text});
  Terminal terminal;
  terminal.process = &Start(argv, "xterm");
  const std::optional<WindowId> window =
      WaitForWindow(terminal.process->pid(), "tesmira e2e terminal", kWindowLimit);
  if (!window) {
    ADD_FAILURE() << "xterm showed no window: " << terminal.process->Stderr();
    return terminal;
  }
  terminal.window = *window;
  // Mutter may show the window a moment at one cell's size before xterm's own.
  CommandResult geometry;
  WaitUntil(
      [&] {
        geometry = RunCommand({"xdotool", "getwindowgeometry", "--shell", std::to_string(*window)},
                              milliseconds(5000));
        std::smatch match;
        static const std::regex width("WIDTH=(\\d+)");
        static const std::regex height("HEIGHT=(\\d+)");
        if (std::regex_search(geometry.out, match, width)) {
          terminal.cellWidth = std::stoi(match[1]) / kTerminalColumns;
        }
        if (std::regex_search(geometry.out, match, height)) {
          terminal.cellHeight = std::stoi(match[1]) / kTerminalRows;
        }
        return terminal.cellWidth > 0 && terminal.cellHeight > 0;
      },
      milliseconds(3000));
  EXPECT_GT(terminal.cellWidth, 0) << geometry.out;
  return terminal;
}

// Columns count from 0. With cells 6 pixels wide, columns 0 to 3 are pressed at 0 * 6 + 1 = 1 and
// released at 4 * 6 + 1 = 25.
void DesktopTest::DragSelect(const Terminal& terminal, int first, int last) {
  const std::string window = std::to_string(terminal.window);
  const std::string y = std::to_string(terminal.cellHeight / 2);
  // xterm puts each end of a selection on the cell border nearest to the
  // pointer: press just right of the first cell's left border, release just
  // right of the last cell's right border.
  Xdotool({"mousemove", "--window", window, std::to_string(first * terminal.cellWidth + 1), y,
           "mousedown", "1"});
  Xdotool({"mousemove", "--window", window, std::to_string((last + 1) * terminal.cellWidth + 1), y,
           "mouseup", "1"});
}

// Aims at the middle of the cell: column 2 with cells 6 pixels wide gives 2 * 6 + 3 = 15.
void DesktopTest::DoubleClick(const Terminal& terminal, int column) {
  Xdotool({"mousemove", "--window", std::to_string(terminal.window),
           std::to_string(column * terminal.cellWidth + terminal.cellWidth / 2),
           std::to_string(terminal.cellHeight / 2), "click", "--repeat", "2", "--delay", "60",
           "1"});
}

}  // namespace tesmira::e2e
