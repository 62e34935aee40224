// Pictures of the real window in its light and dark theme and of its hot-key
// dialog, for the README. Taken only when TESMIRA_E2E_SCREENSHOTS names a
// folder (scripts/run-e2e.sh turns the BMPs written there into
// screenshot-light.png, screenshot-dark.png and hotkeys-dialog.png).
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/app_driver.h"
#include "tests/e2e/shell_support.h"
#include "tests/e2e/window_support.h"
#include "window/control_ids.h"
#include "window/option_table.h"

namespace tesmira::e2e {
namespace {

std::wstring ScreenshotDir() {
  wchar_t dir[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(L"TESMIRA_E2E_SCREENSHOTS", dir, MAX_PATH);
  return length > 0 && length < MAX_PATH ? ToWindowsPath(dir) : std::wstring();
}

class WindowScreenshots : public testing::Test {
 protected:
  void SetUp() override {
    if (dir_.empty()) GTEST_SKIP() << "TESMIRA_E2E_SCREENSHOTS not set";
    if (TesmiraExe().empty()) GTEST_SKIP() << "TESMIRA_EXE not given";
    CreateDirectoryW(dir_.c_str(), nullptr);
  }
  const std::wstring dir_ = ScreenshotDir();
};

TEST_F(WindowScreenshots, LightAndDarkTheme) {
  // The same picture on every run: a fixed date, picked from the lists, with
  // the date put in front as well.
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch(IniWith({"insert=1", "insertNull=1"}))) << app.error();
  ASSERT_TRUE(app.SelectComboText(kIdCmbYear, L"1999"));
  ASSERT_TRUE(app.SelectComboText(kIdCmbMonth, L"04"));
  ASSERT_TRUE(app.SelectComboText(kIdCmbDay, L"13"));
  ASSERT_EQ(app.Text(kIdMemoText),
            L"13.04.1999 тринадцатое апреля тысяча девятьсот девяносто девятого года");
  ASSERT_TRUE(app.Focus(kIdButtonConvert));

  struct Shot {
    const wchar_t* name;
    bool dark;
  };
  for (const Shot& shot : {Shot{L"screenshot-light", false}, Shot{L"screenshot-dark", true}}) {
    if (app.IsChecked(OptionBox(&WindowOptions::dark)) != shot.dark) {
      ASSERT_TRUE(app.Click(OptionBox(&WindowOptions::dark)));
      ASSERT_TRUE(app.Focus(kIdButtonConvert));
    }
    const COLORREF background = shot.dark ? kDarkGrey : GetSysColor(COLOR_BTNFACE);
    ASSERT_TRUE(
        WaitUntil([&] { return ClientPixel(app.window(), kWindowBackground) == background; }));
    // Pointer off the window (no hover highlight), nothing left to paint.
    ASSERT_TRUE(MovePointer(POINT{0, 0}, kDefaultWait));
    ASSERT_TRUE(app.Settle());
    EXPECT_TRUE(SaveWindowPicture(app.window(), dir_ + L"\\" + shot.name + L".bmp")) << shot.name;
  }
  ASSERT_TRUE(app.Close());
}

TEST_F(WindowScreenshots, HotKeyDialog) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  PostMessageW(app.window(), WM_SYSCOMMAND, kSysCmdHotKeys, 0);
  HWND dialog = WaitForHotKeyDialog(app);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(MovePointer(POINT{0, 0}, kDefaultWait));
  ASSERT_TRUE(app.Settle());
  EXPECT_TRUE(SaveWindowPicture(dialog, dir_ + L"\\hotkeys-dialog.bmp"));
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(WaitUntil([&] { return HotKeyDialogOf(app.pid()) == nullptr; }));
  ASSERT_TRUE(app.Close());
}

}  // namespace
}  // namespace tesmira::e2e
