// The real tesmira.exe at start-up: what a first start shows, and how the
// settings file a user left behind (or edited by hand) shapes the window.
#include <cstddef>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/app_driver.h"
#include "tests/e2e/window_support.h"
#include "window/control_ids.h"
#include "window/option_table.h"

namespace tesmira::e2e {
namespace {

class WindowStart : public testing::Test {
 protected:
  void SetUp() override {
    if (TesmiraExe().empty()) GTEST_SKIP() << "TESMIRA_EXE not given";
  }
};

std::wstring TwoDigits(int n) { return (n < 10 ? L"0" : L"") + std::to_wstring(n); }

TEST_F(WindowStart, FirstStartWithoutSettingsFile) {
  ASSERT_TRUE(SetClipboardText(L"прежний текст"));
  const SYSTEMTIME before = LocalToday();
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  const SYSTEMTIME today = LocalToday();
  if (today.wDay != before.wDay) GTEST_SKIP() << "the date changed during the start";

  EXPECT_EQ(app.Caption(), kMainCaption);
  const RECT place = app.WindowRect();
  EXPECT_EQ(place.left, 450);
  EXPECT_EQ(place.top, 200);
  EXPECT_EQ(ExStyleOf(app.window()) & WS_EX_TOPMOST, 0u);

  // Every box, "буфер обмена" and "слово \"года\"" alone ticked.
  for (std::size_t i = 0; i < kOptionRows.size(); ++i) {
    const ControlId box = OptionBox(i);
    const bool ticked =
        box == OptionBox(&OptionSet::clipboard) || box == OptionBox(&OptionSet::insertYear);
    EXPECT_EQ(app.IsChecked(box), ticked) << "check box " << box;
  }
  EXPECT_FALSE(app.IsEnabled(OptionBox(&OptionSet::bracketDate)))
      << "\"дата в скобки\" without \"добавить дату\"";
  EXPECT_TRUE(app.IsChecked(kIdRbEndingNeuter));
  EXPECT_FALSE(app.IsChecked(kIdRbEndingGenitive));

  EXPECT_EQ(app.ComboText(kIdCmbDay), TwoDigits(today.wDay));
  EXPECT_EQ(app.ComboText(kIdCmbMonth), TwoDigits(today.wMonth));
  EXPECT_EQ(app.ComboText(kIdCmbYear), std::to_wstring(today.wYear));
  EXPECT_EQ(app.ComboCount(kIdCmbYear), 200);
  const std::string typed = std::to_string(today.wDay) + "." + std::to_string(today.wMonth) + "." +
                            std::to_string(today.wYear);
  EXPECT_EQ(app.Text(kIdEditInput), WideFromUtf8(typed));

  const std::wstring words = DefaultWordsOf(typed);
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(app.Text(kIdMemoText), words);
  // What the user had copied before is still there to paste.
  EXPECT_EQ(ClipboardText(), L"прежний текст");
  EXPECT_TRUE(app.NoMessageBox());
  EXPECT_FALSE(app.ReadSettings().has_value()) << "nothing changed, nothing written";

  // A conversion the user asks for puts the words on the clipboard.
  ASSERT_TRUE(app.Focus(kIdEditInput));
  ASSERT_TRUE(app.PressKey(VK_RETURN));
  ASSERT_TRUE(WaitUntil([&] { return ClipboardText() == words; }));
  EXPECT_EQ(ClipboardLocale(), LCID{0x0419});
  EXPECT_EQ(ClipboardAnsiText(), NarrowFromWide(words, 1251)) << "CF_TEXT in Windows-1251";

  ASSERT_TRUE(app.Close());
  EXPECT_EQ(app.ExitCode(), 0u);
}

// Values as a user may leave them in the file; each row starts the program on
// its own file and looks at what matters for it.
TEST_F(WindowStart, ReadsTheSettingsFile) {
  struct Row {
    const char* name;
    std::string ini;
    std::optional<POINT> place;  // nullopt: only "somewhere on a monitor"
    bool dark;
    bool genitive;
    bool topMost;
  };
  const Row rows[] = {
      // Position.
      {"saved place", IniWith({"xPos=300", "yPos=250"}), POINT{300, 250}, false, false, false},
      {"xPos not a number", IniWith({"xPos=abc", "yPos=260"}), POINT{450, 260}, false, false,
       false},
      {"place on no monitor", IniWith({"xPos=-5000", "yPos=9000"}), std::nullopt, false, false,
       false},
      {"place far right", IniWith({"xPos=30000", "yPos=100"}), std::nullopt, false, false, false},
      // Booleans are true when their integer is not 0.
      {"dark=5", IniWith({"dark=5"}), POINT{450, 200}, true, false, false},
      {"dark=$10", IniWith({"dark=$10"}), POINT{450, 200}, true, false, false},
      {"dark=x", IniWith({"dark=x"}), POINT{450, 200}, false, false, false},
      {"stayTop=1", IniWith({"stayTop=1"}), POINT{450, 200}, false, false, true},
      // Ending: 1 is "- ого"; anything other than 0 or 1 reads as 0.
      {"idEnding=1", IniWith({"idEnding=1"}), POINT{450, 200}, false, true, false},
      {"idEnding=7", IniWith({"idEnding=7"}), POINT{450, 200}, false, false, false},
      {"idEnding=-1", IniWith({"idEnding=-1"}), POINT{450, 200}, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AppDriver app(TesmiraExe());
    ASSERT_TRUE(app.Launch(row.ini)) << app.error();
    const SYSTEMTIME today = LocalToday();

    const RECT place = app.WindowRect();
    if (row.place) {
      EXPECT_EQ(place.left, row.place->x);
      EXPECT_EQ(place.top, row.place->y);
    } else {
      // Wholly inside the work area of some monitor, so the user sees it all.
      HMONITOR monitor = MonitorFromRect(&place, MONITOR_DEFAULTTONULL);
      ASSERT_NE(monitor, nullptr) << "window at " << place.left << "," << place.top;
      MONITORINFO info{};
      info.cbSize = sizeof(info);
      ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
      RECT inside{};
      IntersectRect(&inside, &place, &info.rcWork);
      EXPECT_TRUE(EqualRect(&inside, &place)) << "window at " << place.left << "," << place.top;
    }

    EXPECT_EQ(app.IsChecked(OptionBox(&WindowOptions::dark)), row.dark);
    const COLORREF window = row.dark ? kDarkGrey : GetSysColor(COLOR_BTNFACE);
    const COLORREF field = row.dark ? kDarkGrey : GetSysColor(COLOR_WINDOW);
    EXPECT_TRUE(WaitUntil([&] { return ClientPixel(app.window(), kWindowBackground) == window; }))
        << "window background " << std::hex << ClientPixel(app.window(), kWindowBackground);
    EXPECT_TRUE(WaitUntil([&] { return ClientPixel(app.window(), kResultBoxInside) == field; }))
        << "result box " << std::hex << ClientPixel(app.window(), kResultBoxInside);

    EXPECT_EQ(app.IsChecked(OptionBox(&WindowOptions::stayTop)), row.topMost);
    EXPECT_EQ((ExStyleOf(app.window()) & WS_EX_TOPMOST) != 0, row.topMost);

    EXPECT_EQ(app.IsChecked(kIdRbEndingGenitive), row.genitive);
    EXPECT_EQ(app.IsChecked(kIdRbEndingNeuter), !row.genitive);
    const std::string typed = std::to_string(today.wDay) + "." + std::to_string(today.wMonth) +
                              "." + std::to_string(today.wYear);
    EXPECT_EQ(app.Text(kIdMemoText),
              DefaultWordsOf(typed, row.genitive ? Ending::Genitive : Ending::Neuter));
    EXPECT_TRUE(app.NoMessageBox());
    ASSERT_TRUE(app.Close());
  }
}

}  // namespace
}  // namespace tesmira::e2e
