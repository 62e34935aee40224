// The real tesmira.exe's option boxes: each takes effect the moment it is
// toggled, with the mouse or with Space, and a few of them depend on each other.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/app_driver.h"
#include "tests/e2e/window_support.h"
#include "tests/support/option_boxes.h"
#include "window/control_ids.h"

namespace tesmira::e2e {
namespace {

using namespace boxes;

// Each test drives one running window through AppDriver: it enters a date, toggles option boxes
// and checks that the words already shown are rebuilt, mostly without entering the date again.
// Shows is the usual check and covers the result box and the clipboard together, so it holds only
// while copying to the clipboard is switched on. The steps of a test build on each other, since
// each expected text depends on the box states left by the steps before it.
class WindowOptions : public testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so the tests can launch TesmiraExe()
  // without checking the path again.
  void SetUp() override {
    if (TesmiraExe().empty()) GTEST_SKIP() << "TESMIRA_EXE not given";
  }
};

bool ToggleWithMouse(AppDriver& app, int id) { return app.Click(id); }
// Space goes to whichever control has the focus, so the box is focused first; if that fails, no
// key is sent.
bool ToggleWithKeyboard(AppDriver& app, int id) { return app.Focus(id) && app.PressKey(VK_SPACE); }

// The result box and the clipboard both show `words`.
testing::AssertionResult Shows(const AppDriver& app, const std::wstring& words) {
  // The outcome of the wait is dropped on purpose: after a timeout the comparison below fails and
  // reports both texts. Only the result box is polled; the clipboard is read once afterwards.
  WaitUntil([&] { return app.Text(kIdMemoText) == words; });
  const std::wstring memo = app.Text(kIdMemoText);
  const std::optional<std::wstring> clipboard = ClipboardText();
  // A clipboard without text gives nullopt, which equals no string, so it counts as a mismatch
  // even when the result box is right.
  if (memo == words && clipboard == words) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "result box «" << memo << "», clipboard «" << clipboard.value_or(L"(none)")
         << "», expected «" << words << "»";
}

TEST_F(WindowOptions, OutputOptionTakesEffectWhenToggled) {
  struct Row {
    int box;
    const char* caption;
    std::wstring typed;
    std::wstring before;  // the words with the box as it started
    std::wstring after;   // the words with the box toggled
  };
  // "месяц числом" is ticked from the start, so that "добавить ноль" shows.
  const std::wstring base = L"пятое 4 тысяча девятьсот девяносто девятого года";
  const Row rows[] = {
      // Numbers instead of words.
      {kMonthNum, "месяц числом", L"5.04.1999", base,
       L"пятое апреля тысяча девятьсот девяносто девятого года"},
      {kDayNum, "день числом", L"5.04.1999", base, L"5 4 тысяча девятьсот девяносто девятого года"},
      {kYearNum, "год числом", L"5.04.1999", base, L"пятое 4 1999 года"},
      {kInsertNull, "добавить ноль", L"5.04.1999", base,
       L"пятое 04 тысяча девятьсот девяносто девятого года"},
      // Words and signs around the phrase.
      {kInsertYear, "слово \"года\"", L"5.04.1999", base,
       L"пятое 4 тысяча девятьсот девяносто девятого"},
      {kInsertOne, "слово \"Одна\"", L"1999", L"тысяча девятьсот девяносто девятого года",
       L"Одна тысяча девятьсот девяносто девятого года"},
      {kInsertDot, "точка в конце", L"5.04.1999", base,
       L"пятое 4 тысяча девятьсот девяносто девятого года."},
      {kBracketText, "текст в скобки", L"5.04.1999", base,
       L"(пятое 4 тысяча девятьсот девяносто девятого года)"},
      {kInsert, "добавить дату", L"5.04.1999", base,
       L"5.4.1999 пятое 4 тысяча девятьсот девяносто девятого года"},
      // Case.
      {kCapitalFirst, "с заглавной", L"5.04.1999", base,
       L"Пятое 4 тысяча девятьсот девяносто девятого года"},
      {kCapital, "заглавными", L"5.04.1999", base,
       L"ПЯТОЕ 4 ТЫСЯЧА ДЕВЯТЬСОТ ДЕВЯНОСТО ДЕВЯТОГО ГОДА"},
  };
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch(IniWith({"monthNum=1"}))) << app.error();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.caption);
    ASSERT_TRUE(TypeAndEnter(app, row.typed));
    ASSERT_TRUE(Shows(app, row.before));
    const bool ticked = app.IsChecked(row.box);

    ASSERT_TRUE(ToggleWithMouse(app, row.box));
    EXPECT_NE(app.IsChecked(row.box), ticked);
    EXPECT_TRUE(Shows(app, row.after)) << "after a click";
    ASSERT_TRUE(ToggleWithKeyboard(app, row.box));
    EXPECT_EQ(app.IsChecked(row.box), ticked);
    EXPECT_TRUE(Shows(app, row.before)) << "after Space";
    ASSERT_TRUE(ToggleWithKeyboard(app, row.box));
    EXPECT_TRUE(Shows(app, row.after)) << "after Space";
    ASSERT_TRUE(ToggleWithMouse(app, row.box));
    EXPECT_TRUE(Shows(app, row.before)) << "after a click";
    EXPECT_TRUE(app.NoMessageBox());
  }
  ASSERT_TRUE(app.Close());
}

// Ticking one of "заглавными" and "с заглавной" unticks the other; the focus
// passing over a box changes nothing.
TEST_F(WindowOptions, CapitalBoxesExcludeEachOther) {
  const std::wstring plain = L"пятое апреля тысяча девятьсот девяносто девятого года";
  const std::wstring first = L"Пятое апреля тысяча девятьсот девяносто девятого года";
  const std::wstring upper = L"ПЯТОЕ АПРЕЛЯ ТЫСЯЧА ДЕВЯТЬСОТ ДЕВЯНОСТО ДЕВЯТОГО ГОДА";
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  ASSERT_TRUE(TypeAndEnter(app, L"5.04.1999"));
  ASSERT_TRUE(Shows(app, plain));

  ASSERT_TRUE(app.Click(kCapitalFirst));
  EXPECT_TRUE(Shows(app, first));

  // Tab from "Ввод" lands on "заглавными", the first box of "Опции".
  ASSERT_TRUE(app.Focus(kIdButtonConvert));
  ASSERT_TRUE(app.PressKey(VK_TAB));
  ASSERT_EQ(FocusedControl(app), app.Control(kCapital));
  EXPECT_TRUE(app.IsChecked(kCapitalFirst)) << "the focus alone unticked \"с заглавной\"";
  EXPECT_FALSE(app.IsChecked(kCapital));
  EXPECT_TRUE(Shows(app, first));

  ASSERT_TRUE(app.PressKey(VK_SPACE));
  EXPECT_TRUE(app.IsChecked(kCapital));
  EXPECT_FALSE(app.IsChecked(kCapitalFirst));
  EXPECT_TRUE(Shows(app, upper));

  ASSERT_TRUE(app.Click(kCapitalFirst));
  EXPECT_TRUE(app.IsChecked(kCapitalFirst));
  EXPECT_FALSE(app.IsChecked(kCapital));
  EXPECT_TRUE(Shows(app, first));

  // Unticking one leaves the other unticked.
  ASSERT_TRUE(ToggleWithKeyboard(app, kCapitalFirst));
  EXPECT_FALSE(app.IsChecked(kCapitalFirst));
  EXPECT_FALSE(app.IsChecked(kCapital));
  EXPECT_TRUE(Shows(app, plain));
  ASSERT_TRUE(app.Close());
}

// "дата в скобки" can be used only while "добавить дату" is ticked; its tick
// stays when it is greyed out.
TEST_F(WindowOptions, InsertDateEnablesDateInBrackets) {
  const std::wstring words = L"пятое апреля тысяча девятьсот девяносто девятого года";
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  ASSERT_TRUE(TypeAndEnter(app, L"5/04/1999"));
  ASSERT_TRUE(Shows(app, words));
  EXPECT_FALSE(app.IsEnabled(kBracketDate));

  ASSERT_TRUE(app.Click(kInsert));
  EXPECT_TRUE(app.IsEnabled(kBracketDate));
  EXPECT_TRUE(Shows(app, L"5/4/1999 " + words)) << "the typed separator";
  ASSERT_TRUE(app.Click(kBracketDate));
  EXPECT_TRUE(app.IsChecked(kBracketDate));
  EXPECT_TRUE(Shows(app, L"(5/4/1999) " + words));

  ASSERT_TRUE(ToggleWithKeyboard(app, kInsert));
  EXPECT_FALSE(app.IsEnabled(kBracketDate));
  EXPECT_TRUE(app.IsChecked(kBracketDate));
  EXPECT_TRUE(Shows(app, words));
  // A click on the greyed-out box does nothing.
  ASSERT_TRUE(app.Click(kBracketDate));
  EXPECT_TRUE(app.IsChecked(kBracketDate));
  EXPECT_TRUE(Shows(app, words));

  ASSERT_TRUE(ToggleWithKeyboard(app, kInsert));
  EXPECT_TRUE(app.IsEnabled(kBracketDate));
  EXPECT_TRUE(Shows(app, L"(5/4/1999) " + words));
  ASSERT_TRUE(app.Close());
}

// Without "буфер обмена" a conversion leaves the clipboard alone.
TEST_F(WindowOptions, ClipboardBoxDecidesWhereTheWordsGo) {
  const std::wstring words = L"тринадцатое апреля тысяча девятьсот девяносто девятого года";
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  ASSERT_TRUE(app.Click(kClipboard));
  ASSERT_FALSE(app.IsChecked(kClipboard));
  ASSERT_TRUE(SetClipboardText(L"чужой текст"));

  ASSERT_TRUE(TypeAndEnter(app, L"13.04.1999"));
  EXPECT_EQ(app.Text(kIdMemoText), words);
  EXPECT_EQ(ClipboardText(), L"чужой текст");

  ASSERT_TRUE(ToggleWithKeyboard(app, kClipboard));
  ASSERT_TRUE(app.IsChecked(kClipboard));
  ASSERT_TRUE(TypeAndEnter(app, L"13.04.1999"));
  EXPECT_TRUE(Shows(app, words));
  ASSERT_TRUE(app.Close());
}

// "поверх окон" and "темная тема" act at once, from the mouse and from Space.
TEST_F(WindowOptions, StayOnTopAndDarkThemeTakeEffectWhenToggled) {
  struct Step {
    const char* how;
    bool (*toggle)(AppDriver&, int);
  };
  const Step steps[] = {
      {"click", ToggleWithMouse},
      {"Space", ToggleWithKeyboard},
      {"Space", ToggleWithKeyboard},
      {"click", ToggleWithMouse},
  };
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  bool onTop = false;
  bool dark = false;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.how);
    ASSERT_TRUE(step.toggle(app, kStayTop));
    onTop = !onTop;
    EXPECT_EQ(app.IsChecked(kStayTop), onTop);
    EXPECT_TRUE(WaitUntil([&] {
      return ((ExStyleOf(app.window()) & WS_EX_TOPMOST) != 0) == onTop;
    })) << "stay on top "
        << onTop;

    ASSERT_TRUE(step.toggle(app, kDark));
    dark = !dark;
    EXPECT_EQ(app.IsChecked(kDark), dark);
    const COLORREF window = dark ? kDarkGrey : GetSysColor(COLOR_BTNFACE);
    const COLORREF field = dark ? kDarkGrey : GetSysColor(COLOR_WINDOW);
    EXPECT_TRUE(WaitUntil([&] { return ClientPixel(app.window(), kWindowBackground) == window; }))
        << "window background " << std::hex << ClientPixel(app.window(), kWindowBackground);
    EXPECT_TRUE(WaitUntil([&] { return ClientPixel(app.window(), kResultBoxInside) == field; }))
        << "result box " << std::hex << ClientPixel(app.window(), kResultBoxInside);
  }
  EXPECT_TRUE(app.NoMessageBox());
  ASSERT_TRUE(app.Close());
}

}  // namespace
}  // namespace tesmira::e2e
