// The notification-area icon, the single-instance guard and the auto-start
// entry against the real program under Wine's virtual desktop, whose
// notification area (Shell_TrayWnd) is shown exactly while it holds an icon.
#include <windows.h>

#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/win/app_messages.h"
#include "tests/e2e/app_driver.h"
#include "tests/e2e/shell_support.h"
#include "window/option_table.h"

namespace tesmira::e2e {
namespace {

class ShellTrayTest : public testing::Test {
 protected:
  void SetUp() override {
    if (TesmiraExe().empty()) GTEST_SKIP() << "TESMIRA_EXE not given";
    runValue_ = RunValue();
  }
  void TearDown() override { SetRunValue(runValue_); }

  // The title-bar button sends this.
  static void Minimise(const AppDriver& app) {
    PostMessageW(app.window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  }
  static bool Hidden(const AppDriver& app) {
    return WaitUntil([&] { return !app.WindowVisible() && NotificationAreaShowsIcons(); });
  }
  static bool Back(const AppDriver& app) {
    return WaitUntil([&] {
      return app.WindowVisible() && !IsIconic(app.window()) &&
             GetForegroundWindow() == app.window();
    });
  }

  // Mouse button events (down, up, ...) where the user would click, in one
  // go, without waiting for any program.
  static bool ClickScreen(POINT point, const std::vector<DWORD>& buttons) {
    const bool moved = MovePointer(point);
    std::vector<INPUT> clicks(buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i) {
      clicks[i].type = INPUT_MOUSE;
      clicks[i].mi.dwFlags = buttons[i];
    }
    const auto count = static_cast<UINT>(clicks.size());
    const bool sent = SendInput(count, clicks.data(), sizeof(INPUT)) == count;
    PumpFor(milliseconds(50));
    return moved && sent;
  }

  // The middle of our icon in the notification area: ours is the only one,
  // at the area's right end.
  static std::optional<POINT> IconCentre() {
    HWND tray = NotificationArea();
    RECT client{};
    if (tray == nullptr || !GetClientRect(tray, &client)) return std::nullopt;
    const int side = client.bottom - client.top;
    POINT point{client.right - side / 2, side / 2};
    ClientToScreen(tray, &point);
    return point;
  }

  static bool ClickIcon(AppDriver& app, const std::vector<DWORD>& buttons) {
    const std::optional<POINT> icon = IconCentre();
    return icon.has_value() && ClickScreen(*icon, buttons) && app.Settle();
  }

  // Wine's notification area never takes the keyboard focus, so Space or
  // Enter on a focused icon cannot be typed there. This sends what the shell
  // sends the owner for it, in the NOTIFYICON_VERSION_4 form the program asks
  // for: the icon's place in wParam, NIN_KEYSELECT and the icon's number
  // (the program's one icon has number 1) in lParam. Enter makes Windows
  // send it twice.
  static bool KeySelectIcon(AppDriver& app) {
    const std::optional<POINT> icon = IconCentre();
    if (!icon) return false;
    const auto where = static_cast<WPARAM>(MAKELONG(icon->x, icon->y));
    const auto what = static_cast<LPARAM>(MAKELONG(NIN_KEYSELECT, kIconId));
    for (int i = 0; i < 2; ++i) {
      if (!SendNotifyMessageW(app.window(), kMsgTrayIcon, where, what)) return false;
    }
    return app.Settle();
  }

  // A pop-up menu on screen (class #32768); a hidden menu window does not count.
  static HWND ShownMenu() {
    HWND menu = nullptr;
    while ((menu = FindWindowExW(nullptr, menu, L"#32768", nullptr)) != nullptr) {
      if (IsWindowVisible(menu)) return menu;
    }
    return nullptr;
  }

  // The icon's menu, opened with the right button; nullptr if none shows.
  static HWND OpenMenu(AppDriver& app) {
    if (!ClickIcon(app, {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP})) return nullptr;
    HWND menu = nullptr;
    if (!WaitUntil([&] { return (menu = ShownMenu()) != nullptr; })) return nullptr;
    SaveArtifactScreenshot(L"tray-menu");
    return menu;
  }

  // The icon's menu, top to bottom.
  enum MenuItem { kMenuShow, kMenuHotKeys, kMenuClose, kMenuItems };

  // Opens the icon's menu and clicks the item.
  static bool PickFromMenu(AppDriver& app, MenuItem item) {
    HWND menu = OpenMenu(app);
    if (menu == nullptr) return false;
    RECT rect{};
    GetWindowRect(menu, &rect);
    const int height = rect.bottom - rect.top;
    // Items of one height: the middle of the item's share.
    return ClickScreen(
        {(rect.left + rect.right) / 2, rect.top + height * (1 + 2 * item) / (2 * kMenuItems)},
        {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP});
  }

  // A point of the bare desktop (no window, no menu, not the notification
  // area over it); nullopt if the screen is full.
  static std::optional<POINT> BareDesktop() {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    for (int y = 1; y < 4; ++y) {
      for (int x = 1; x < 4; ++x) {
        const POINT point{width * x / 4, height * y / 4};
        if (WindowFromPoint(point) == GetDesktopWindow()) return point;
      }
    }
    return std::nullopt;
  }

  // The shell's name for the icon: the owner window and this number.
  static constexpr UINT kIconId = 1;

  std::optional<std::wstring> runValue_;
};

TEST_F(ShellTrayTest, MinimiseHidesToTheIconWhichRestores) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  EXPECT_FALSE(NotificationAreaShowsIcons()) << "no icon while the window is on screen";

  enum class Way { kMouse, kKeyboardSelection, kHotKey };
  struct Row {
    const char* name;
    Way way;
    std::vector<DWORD> buttons;  // the mouse's events on the icon
  };
  const Row rows[] = {
      // The mouse on the icon.
      {"left click", Way::kMouse, {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}},
      {"double click",
       Way::kMouse,
       {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}},
      {"middle click", Way::kMouse, {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP}},
      // The keyboard.
      {"Enter on the focused icon", Way::kKeyboardSelection, {}},
      {"Ctrl+Alt+Shift+F12", Way::kHotKey, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Minimise(app);
    ASSERT_TRUE(Hidden(app)) << "window hidden, icon shown";
    SaveArtifactScreenshot(L"tray-icon");
    switch (row.way) {
      case Way::kMouse:
        ASSERT_TRUE(ClickIcon(app, row.buttons));
        break;
      case Way::kKeyboardSelection:
        ASSERT_TRUE(KeySelectIcon(app));
        break;
      case Way::kHotKey:
        ASSERT_TRUE(PressHotKey(VK_F12));
        break;
    }
    EXPECT_TRUE(Back(app)) << "window back in front";
    EXPECT_TRUE(NotificationAreaShowsIcons()) << "the icon stays after a restore";
  }
  ASSERT_TRUE(app.Close());
  EXPECT_TRUE(WaitUntil([] { return !NotificationAreaShowsIcons(); })) << "icon gone at exit";
}

TEST_F(ShellTrayTest, MenuShowsTheWindowOrClosesTheProgram) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  ASSERT_FALSE(app.ReadSettings().has_value());

  Minimise(app);
  ASSERT_TRUE(Hidden(app));
  ASSERT_TRUE(PickFromMenu(app, kMenuShow)) << "Показать";
  EXPECT_TRUE(Back(app));

  Minimise(app);
  ASSERT_TRUE(Hidden(app));
  ASSERT_TRUE(PickFromMenu(app, kMenuClose)) << "Закрыть";
  EXPECT_TRUE(app.WaitForExit());
  EXPECT_EQ(app.ExitCode(), 0u);
  EXPECT_TRUE(app.ReadSettings().has_value()) << "closing saves the settings";
  EXPECT_TRUE(app.SettingValue(L"Options", L"xPos").has_value());
  EXPECT_TRUE(WaitUntil([] { return !NotificationAreaShowsIcons(); }));
}

// «Горячие клавиши…» opens the hot-key dialog while the window stays in the
// notification area.
TEST_F(ShellTrayTest, MenuOpensTheHotKeyDialog) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  Minimise(app);
  ASSERT_TRUE(Hidden(app));
  ASSERT_TRUE(PickFromMenu(app, kMenuHotKeys)) << "Горячие клавиши…";
  HWND dialog = WaitForHotKeyDialog(app);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(HotKeyFieldValue(dialog, 1),
            MAKEWORD(VK_F11, HOTKEYF_CONTROL | HOTKEYF_ALT | HOTKEYF_SHIFT));
  ASSERT_TRUE(PressDialogButton(app, dialog, IDCANCEL));
  EXPECT_TRUE(WaitUntil([&] { return HotKeyDialogOf(app.pid()) == nullptr; }));
  EXPECT_FALSE(app.WindowVisible());
  EXPECT_TRUE(NotificationAreaShowsIcons());
}

// Explorer forgets every icon when it restarts and then broadcasts
// "TaskbarCreated"; here the icon is taken away from outside, as a restart
// would, before the broadcast.
TEST_F(ShellTrayTest, IconComesBackWhenTheTaskbarIsCreatedAgain) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  ASSERT_NE(taskbarCreated, 0u);
  auto broadcast = [&] {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(HWND_BROADCAST, taskbarCreated, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
    return app.Settle();
  };

  ASSERT_TRUE(broadcast());
  EXPECT_FALSE(NotificationAreaShowsIcons()) << "no icon while the window is on screen";

  Minimise(app);
  ASSERT_TRUE(Hidden(app));
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof(icon);
  icon.hWnd = app.window();
  icon.uID = kIconId;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &icon));
  ASSERT_TRUE(WaitUntil([] { return !NotificationAreaShowsIcons(); })) << "icon taken away";

  ASSERT_TRUE(broadcast());
  EXPECT_TRUE(WaitUntil([] { return NotificationAreaShowsIcons(); })) << "icon back";
  EXPECT_FALSE(app.WindowVisible());
  ASSERT_TRUE(ClickIcon(app, {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}));
  EXPECT_TRUE(Back(app)) << "the icon added again answers clicks";
  EXPECT_TRUE(NotificationAreaShowsIcons());
  EXPECT_TRUE(app.NoMessageBox());
}

// A pop-up menu closes on a click outside it only if its owner was made the
// foreground window before it opened; otherwise it stays on screen.
TEST_F(ShellTrayTest, MenuClosesOnAClickElsewhere) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  Minimise(app);
  ASSERT_TRUE(Hidden(app));

  ASSERT_NE(OpenMenu(app), nullptr);
  const std::optional<POINT> desktop = BareDesktop();
  ASSERT_TRUE(desktop.has_value()) << "no bare desktop to click on";
  ASSERT_TRUE(ClickScreen(*desktop, {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}));
  EXPECT_TRUE(WaitUntil([] { return ShownMenu() == nullptr; })) << "menu still open";
  ASSERT_TRUE(app.Settle()) << "the program answers again";
  EXPECT_TRUE(app.running());
  EXPECT_FALSE(app.WindowVisible()) << "a dismissed menu does nothing";
  EXPECT_TRUE(NotificationAreaShowsIcons());

  ASSERT_TRUE(ClickIcon(app, {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}));
  EXPECT_TRUE(Back(app)) << "the icon answers the next click";
}

TEST_F(ShellTrayTest, SecondCopyTellsTheUserAndBringsTheFirstToTheFront) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch("[Options]\r\nautoStart=0\r\n")) << app.error();
  Minimise(app);
  ASSERT_TRUE(Hidden(app));

  // What a second copy must leave alone.
  ASSERT_TRUE(SetClipboardText(L"не трогать"));
  const DWORD sequence = GetClipboardSequenceNumber();
  SetRunValue(L"не трогать");  // a second copy refreshing auto-start would delete it
  const std::optional<std::string> settings = app.ReadSettings();

  HANDLE second = app.LaunchAnother();
  ASSERT_NE(second, nullptr);
  const DWORD secondPid = GetProcessId(second);
  std::optional<MessageBoxInfo> box;
  EXPECT_TRUE(WaitUntil([&] { return (box = FindMessageBoxOf(secondPid)).has_value(); }));
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->caption, kMainCaption);
  EXPECT_EQ(box->text, L"Приложение уже запущено!");
  ASSERT_TRUE(app.PressOk(*box));
  EXPECT_EQ(WaitForSingleObject(second, 10000), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  GetExitCodeProcess(second, &exitCode);
  CloseHandle(second);
  EXPECT_EQ(exitCode, 0u);

  EXPECT_TRUE(Back(app)) << "the running copy comes to the front";
  EXPECT_EQ(GetClipboardSequenceNumber(), sequence) << "clipboard touched";
  EXPECT_EQ(ClipboardText(), L"не трогать");
  EXPECT_EQ(RunValue(), L"не трогать") << "registry touched";
  EXPECT_EQ(app.ReadSettings(), settings) << "settings file touched";
  EXPECT_TRUE(app.running());
}

TEST_F(ShellTrayTest, AutoStartBoxWritesAndRemovesTheRunValue) {
  SetRunValue(std::nullopt);
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  const std::wstring expected = L"\"" + app.exe_path() + L"\" -a";

  struct Row {
    bool ticked;
    std::optional<std::wstring> value;
    const wchar_t* setting;
  };
  const Row rows[] = {
      {true, expected, L"1"},
      {false, std::nullopt, L"0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ticked ? "ticked" : "unticked");
    ASSERT_TRUE(app.Click(OptionBox(&WindowOptions::autoStart)));
    ASSERT_TRUE(WaitUntil(
        [&] { return app.IsChecked(OptionBox(&WindowOptions::autoStart)) == row.ticked; }));
    EXPECT_TRUE(WaitUntil([&] { return RunValue() == row.value; }))
        << "Run value: " << testing::PrintToString(RunValue().value_or(L"<none>"));
    EXPECT_EQ(app.SettingValue(L"Options", L"autoStart"), row.setting);
    EXPECT_TRUE(app.NoMessageBox());
  }
}

}  // namespace
}  // namespace tesmira::e2e
