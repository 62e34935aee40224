// The notification-area icon of the running program: the XEmbed tray of X11
// (trayer), a StatusNotifierItem host on the session bus (gtk-sni-tray's
// standalone tray with its own watcher), and no tray at all.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "tests/linux/e2e/desktop_fixture.h"

namespace tesmira::e2e {
namespace {

// Drives the program's tray icon from outside and checks both the window's state and the icon's
// answers. Each test minimises the window, expects it to be hidden in a tray (or merely iconified
// when there is none), then brings it back by hot key, icon click or D-Bus call. The
// StatusNotifierItem test goes through the gdbus tool, whose printed replies are searched as text,
// so a failed call shows up as text that doesn't match. gdbus gives up after 3 s, inside the 5 s
// allowed to the process, so its own error arrives before the process limit ends the wait.
CommandResult Gdbus(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"gdbus", "call", "--session", "-t", "3"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv, milliseconds(5000));
}

class Tray : public DesktopTest {
 protected:
  // "Withdrawn" is what tells hiding in a tray from ordinary minimising, which leaves "Iconic".
  // The checks are non-fatal, so a test goes on to its restore step after a failure here.
  void ExpectHiddenInTray(WindowId window) {
    EXPECT_TRUE(WaitState(window, "Withdrawn"))
        << "minimising did not hide the window; WM_STATE: " << WmState(window);
    EXPECT_FALSE(IsViewable(window));
  }
};

TEST_F(Tray, WithoutTrayMinimisingLeavesOrdinaryMinimisedWindow) {
  const Launched program = StartProgram();
  ASSERT_NE(program.window, 0u);
  Minimise(program.window);
  EXPECT_TRUE(WaitState(program.window, "Iconic")) << WmState(program.window);
  // Past the program's first look for a tray: still minimised, not hidden.
  std::this_thread::sleep_for(milliseconds(1500));
  EXPECT_EQ(WmState(program.window), "Iconic");
  // WM_STATE alone could be set without the window manager treating the window as minimised; the
  // _NET_WM_STATE property is a second witness.
  const CommandResult netState = RunCommand(
      {"xprop", "-id", std::to_string(program.window), "_NET_WM_STATE"}, milliseconds(5000));
  EXPECT_NE(netState.out.find("_NET_WM_STATE_HIDDEN"), std::string::npos) << netState.out;
  ASSERT_TRUE(PressKeys(std::string(kHotKeys) + "F12"));
  EXPECT_TRUE(WaitShown(program.window)) << "F12 did not restore the minimised window";
}

TEST_F(Tray, XEmbedTrayHidesWindowIconClickAndF12Restore) {
  const Process& trayer = StartTrayer();
  const Launched program = StartProgram();
  ASSERT_NE(program.window, 0u);
  EXPECT_EQ(IconIn(trayer, milliseconds(0)), 0u)
      << "an icon in the tray while the window is on screen";

  Minimise(program.window);
  ExpectHiddenInTray(program.window);
  const WindowId icon = IconIn(trayer);
  ASSERT_NE(icon, 0u) << "no icon in trayer";
  // The coordinates are relative to the icon's window. xdotool moves the real pointer there, so
  // the click takes the same route as a user's.
  Xdotool({"mousemove", "--window", std::to_string(icon), "5", "5", "click", "1"});
  EXPECT_TRUE(WaitShown(program.window)) << "a click on the icon did not restore the window";
  // Comparing window ids, not just presence, also catches an icon that was removed and created
  // anew.
  EXPECT_EQ(IconIn(trayer, milliseconds(0)), icon) << "the icon left the tray after the restore";

  Minimise(program.window);
  ExpectHiddenInTray(program.window);
  ASSERT_TRUE(PressKeys(std::string(kHotKeys) + "F12"));
  EXPECT_TRUE(WaitShown(program.window)) << "F12 did not bring the window back from the tray";
}

TEST_F(Tray, TrayStartedAfterProgramIsUsed) {
  const Launched program = StartProgram();
  ASSERT_NE(program.window, 0u);
  // The program has looked for a tray once and found none.
  std::this_thread::sleep_for(milliseconds(1500));
  // The order matters: a tray started before the pause could be found by the first look, and the
  // test would no longer cover a late tray.
  const Process& trayer = StartTrayer();
  Minimise(program.window);
  ExpectHiddenInTray(program.window);
  EXPECT_NE(IconIn(trayer), 0u);
  ASSERT_TRUE(PressKeys(std::string(kHotKeys) + "F12"));
  EXPECT_TRUE(WaitShown(program.window));
}

TEST_F(Tray, StatusNotifierHostActivateAndMenu) {
  const std::vector<std::string> hostQuery{"-d",
                                           "org.kde.StatusNotifierWatcher",
                                           "-o",
                                           "/StatusNotifierWatcher",
                                           "-m",
                                           "org.freedesktop.DBus.Properties.Get",
                                           "org.kde.StatusNotifierWatcher",
                                           "IsStatusNotifierHostRegistered"};
  // The reply is a printed variant, so finding "true" is enough. A call that fails prints no value
  // and counts as no host, which lets this serve as a polling condition.
  const auto hostRegistered = [&] {
    return Gdbus(hostQuery).out.find("true") != std::string::npos;
  };
  if (DesktopTray()) {
    // The desktop's panel is the host.
    ASSERT_TRUE(hostRegistered()) << "the desktop's panel registered no StatusNotifierItem host";
  } else {
    // "command -v" is a shell builtin, hence the sh. Without a desktop panel a missing host skips
    // the test, while on a desktop with one it is a failure.
    if (RunCommand({"sh", "-c", "command -v gtk-sni-tray-standalone"}, milliseconds(5000)).status !=
        0) {
      GTEST_SKIP() << "gtk-sni-tray-standalone is not installed (Debian: "
                      "haskell-gtk-sni-tray-utils); the StatusNotifierItem tray is not tested";
    }
    Process& host = Start({"gtk-sni-tray-standalone", "--watcher", "--bottom"}, "sni-tray");
    if (!WaitUntil(hostRegistered, milliseconds(15000), milliseconds(200))) {
      GTEST_SKIP() << "gtk-sni-tray-standalone registered no StatusNotifierHost here: "
                   << host.Stderr();
    }
  }
  const Launched program = StartProgram();
  ASSERT_NE(program.window, 0u);
  Minimise(program.window);
  ExpectHiddenInTray(program.window);

  // The item the program registered with the watcher: a bus name, maybe
  // followed by an object path.
  static const std::regex itemPattern("'(:[0-9.]+)(/[^']*)?'");
  // The match keeps iterators into the searched string, not copies. Both therefore live outside
  // the lambda, and items must stay unchanged until the groups have been read below.
  std::smatch item;
  std::string items;
  ASSERT_TRUE(WaitUntil(
      [&] {
        items = Gdbus({"-d", "org.kde.StatusNotifierWatcher", "-o", "/StatusNotifierWatcher", "-m",
                       "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                       "RegisteredStatusNotifierItems"})
                    .out;
        return std::regex_search(items, item, itemPattern);
      },
      milliseconds(5000)))
      << "no StatusNotifierItem registered: " << items;
  // For example, ':1.42/org/example/Item' gives service ":1.42" and path "/org/example/Item",
  // while a bare ':1.42' leaves the second group unmatched and takes the default path. Only the
  // first matching item is used.
  const std::string service = item[1];
  const std::string path = item[2].matched ? std::string(item[2]) : "/StatusNotifierItem";
  const auto call = [&](const std::string& objectPath, const std::string& method,
                        std::vector<std::string> args) {
    // The "--" ends gdbus's options; without it the "-1" passed to GetLayout below would be read
    // as one.
    std::vector<std::string> argv{"-d", service, "-o", objectPath, "-m", method, "--"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Gdbus(argv);
  };
  const auto property = [&](const std::string& name) {
    return call(path, "org.freedesktop.DBus.Properties.Get", {"org.kde.StatusNotifierItem", name})
        .out;
  };
  EXPECT_NE(property("ToolTip").find(kTitle), std::string::npos) << property("ToolTip");

  // A click on the icon.
  EXPECT_EQ(call(path, "org.kde.StatusNotifierItem.Activate", {"0", "0"}).status, 0);
  EXPECT_TRUE(WaitShown(program.window)) << "Activate did not restore the window";

  // The menu, as the host shows it.
  static const std::regex menuPath("objectpath '([^']+)'");
  std::smatch menuMatch;
  const std::string menuReply = property("Menu");
  ASSERT_TRUE(std::regex_search(menuReply, menuMatch, menuPath)) << menuReply;
  const std::string menu = menuMatch[1];
  // Starts at the root item 0 with unlimited depth (-1) and asks for labels only. The ids found in
  // this one reply are used for both menu clicks below.
  const std::string layout =
      call(menu, "com.canonical.dbusmenu.GetLayout", {"0", "-1", "[\"label\"]"}).out;
  // Turns a label into its item's id: "(3, {'label': <'Показать'>}" gives "3", and no match gives
  // an empty string. The [^}]* keeps the search within one item's properties, so the id can't come
  // from a neighbour. The label is inserted as regex text, so one with special characters would
  // need escaping.
  const auto itemId = [&](const std::string& label) {
    const std::regex entry("\\((\\d+), \\{[^}]*'label': <'" + label + "'>");
    std::smatch match;
    return std::regex_search(layout, match, entry) ? std::string(match[1]) : std::string();
  };
  const std::string show = itemId("Показать");
  const std::string close = itemId("Закрыть");
  ASSERT_FALSE(show.empty()) << layout;
  ASSERT_FALSE(close.empty()) << layout;

  Minimise(program.window);
  ExpectHiddenInTray(program.window);
  // The event carries the item id, the event name, a variant as data (a dummy 0) and a timestamp.
  // Status 0 only says the call was answered; the window check that follows proves the effect.
  EXPECT_EQ(call(menu, "com.canonical.dbusmenu.Event", {show, "clicked", "<0>", "0"}).status, 0);
  EXPECT_TRUE(WaitShown(program.window)) << "\"Показать\" did not restore the window";

  Minimise(program.window);
  ExpectHiddenInTray(program.window);
  EXPECT_EQ(call(menu, "com.canonical.dbusmenu.Event", {close, "clicked", "<0>", "0"}).status, 0);
  // Waiting for the exit first means the settings file is looked for only after the program has
  // finished its closing work.
  EXPECT_EQ(program.process->WaitExit(milliseconds(5000)), 0) << "\"Закрыть\" did not end it";
  EXPECT_TRUE(std::filesystem::exists(home_.config / "tesmira" / "tesmira.ini"))
      << "closing did not save the settings";
}

}  // namespace
}  // namespace tesmira::e2e
