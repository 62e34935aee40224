// The notification-area icon, the single-instance guard and the auto-start
// entry against the real program under Wine's virtual desktop, whose
// notification area (Shell_TrayWnd) is shown exactly while it holds an icon.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/app_driver.h"
#include "tests/e2e/shell_support.h"
#include "window/control_ids.h"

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

  // A click where the user would click, without waiting for any program.
  static bool ClickScreen(POINT point, DWORD down, DWORD up) {
    const bool moved = WaitUntil(
        [&] {
          SetCursorPos(point.x, point.y);
          PumpFor(milliseconds(30));
          POINT now{};
          return GetCursorPos(&now) && now.x == point.x && now.y == point.y;
        },
        milliseconds(2000));
    INPUT clicks[2] = {};
    for (INPUT& click : clicks) click.type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = down;
    clicks[1].mi.dwFlags = up;
    const bool sent = SendInput(2, clicks, sizeof(INPUT)) == 2;
    PumpFor(milliseconds(50));
    return moved && sent;
  }

  // Clicks the icon in the notification area: ours is the only one, at the
  // area's right end.
  static bool ClickIcon(AppDriver& app, DWORD down, DWORD up) {
    HWND tray = NotificationArea();
    RECT client{};
    if (tray == nullptr || !GetClientRect(tray, &client)) return false;
    const int side = client.bottom - client.top;
    POINT point{client.right - side / 2, side / 2};
    ClientToScreen(tray, &point);
    return ClickScreen(point, down, up) && app.Settle();
  }

  // The icon's menu, opened with the right button; clicks item 0 or 1.
  static bool PickFromMenu(AppDriver& app, int item) {
    if (!ClickIcon(app, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP)) return false;
    HWND menu = nullptr;
    if (!WaitUntil([&] {
          menu = FindWindowW(L"#32768", nullptr);
          return menu != nullptr && IsWindowVisible(menu);
        })) {
      return false;
    }
    SaveArtifactScreenshot(L"tray-menu");
    RECT rect{};
    GetWindowRect(menu, &rect);
    const int height = rect.bottom - rect.top;
    // Two items of one height: the middle of the upper or lower half.
    return ClickScreen({(rect.left + rect.right) / 2, rect.top + height * (1 + 2 * item) / 4},
                       MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
  }

  std::optional<std::wstring> runValue_;
};

TEST_F(ShellTrayTest, MinimiseHidesToTheIconWhichRestores) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  EXPECT_FALSE(NotificationAreaShowsIcons()) << "no icon while the window is on screen";

  struct Row {
    const char* name;
    DWORD down, up;  // a click on the icon, or none for the hot key
  };
  const Row rows[] = {
      {"left click", MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP},
      {"middle click", MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP},
      {"Ctrl+Alt+Shift+F12", 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Minimise(app);
    ASSERT_TRUE(Hidden(app)) << "window hidden, icon shown";
    SaveArtifactScreenshot(L"tray-icon");
    if (row.down != 0) {
      ASSERT_TRUE(ClickIcon(app, row.down, row.up));
    } else {
      ASSERT_TRUE(PressHotKey(VK_F12));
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
  ASSERT_TRUE(PickFromMenu(app, 0)) << "Показать";
  EXPECT_TRUE(Back(app));

  Minimise(app);
  ASSERT_TRUE(Hidden(app));
  ASSERT_TRUE(PickFromMenu(app, 1)) << "Закрыть";
  EXPECT_TRUE(app.WaitForExit());
  EXPECT_EQ(app.ExitCode(), 0u);
  EXPECT_TRUE(app.ReadSettings().has_value()) << "closing saves the settings";
  EXPECT_TRUE(app.SettingValue(L"Options", L"xPos").has_value());
  EXPECT_TRUE(WaitUntil([] { return !NotificationAreaShowsIcons(); }));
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
    ASSERT_TRUE(app.Click(kIdCbAuto));
    ASSERT_TRUE(WaitUntil([&] { return app.IsChecked(kIdCbAuto) == row.ticked; }));
    EXPECT_TRUE(WaitUntil([&] { return RunValue() == row.value; }))
        << "Run value: " << testing::PrintToString(RunValue().value_or(L"<none>"));
    EXPECT_EQ(app.SettingValue(L"Options", L"autoStart"), row.setting);
    EXPECT_TRUE(app.NoMessageBox());
  }
}

}  // namespace
}  // namespace tesmira::e2e
