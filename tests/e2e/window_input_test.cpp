// The real tesmira.exe taking a date: typed into the field and confirmed with
// Enter or the "Ввод" button, picked from the three lists, and rejected with a
// message box when it is wrong.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/app_driver.h"
#include "tests/e2e/window_support.h"
#include "window/control_ids.h"

namespace tesmira::e2e {
namespace {

class WindowInput : public testing::Test {
 protected:
  void SetUp() override {
    if (TesmiraExe().empty()) GTEST_SKIP() << "TESMIRA_EXE not given";
  }
};

enum class Confirm { Enter, ButtonClick, ButtonSpace };

const char* NameOf(Confirm how) {
  switch (how) {
    case Confirm::Enter:
      return "Enter";
    case Confirm::ButtonClick:
      return "click on \"Ввод\"";
    case Confirm::ButtonSpace:
      return "Space on \"Ввод\"";
  }
  return "";
}

// Replaces the field's text as a user does: select all, type over it (or
// delete it, for no text).
bool Retype(AppDriver& app, std::wstring_view text) {
  return app.ReplaceText(kIdEditInput, text) && (!text.empty() || app.PressKey(VK_BACK));
}

bool TypeAndConfirm(AppDriver& app, std::wstring_view text, Confirm how) {
  if (!Retype(app, text)) return false;
  switch (how) {
    case Confirm::Enter:
      return app.PressKey(VK_RETURN);
    case Confirm::ButtonClick:
      return app.Click(kIdButtonConvert);
    case Confirm::ButtonSpace:
      return app.Focus(kIdButtonConvert) && app.PressKey(VK_SPACE);
  }
  return false;
}

TEST_F(WindowInput, TypedDateConvertsOnConfirm) {
  struct Row {
    std::wstring typed;
    Confirm how;
    std::wstring words;
  };
  const Row rows[] = {
      {L"7.11.1917", Confirm::Enter, L"седьмое ноября тысяча девятьсот семнадцатого года"},
      {L"13 04 1999", Confirm::ButtonClick,
       L"тринадцатое апреля тысяча девятьсот девяносто девятого года"},
      {L"1/1/2000", Confirm::ButtonSpace, L"первое января двухтысячного года"},
      // A month name, whole or in part.
      {L"30 дек 2099", Confirm::Enter, L"тридцатое декабря две тысячи девяносто девятого года"},
      // A bare year.
      {L"1999", Confirm::ButtonClick, L"тысяча девятьсот девяносто девятого года"},
  };
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << NameOf(row.how) << " after «" << row.typed << "»");
    ASSERT_TRUE(TypeAndConfirm(app, row.typed, row.how));
    EXPECT_TRUE(WaitUntil([&] { return app.Text(kIdMemoText) == row.words; }))
        << "result box: " << app.Text(kIdMemoText);
    EXPECT_EQ(ClipboardText(), row.words);
    EXPECT_EQ(ClipboardLocale(), LCID{0x0419});
    EXPECT_TRUE(app.NoMessageBox());
  }
  ASSERT_TRUE(app.Close());
}

TEST_F(WindowInput, TypingWithoutConfirmChangesNothing) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  const std::wstring shown = app.Text(kIdMemoText);
  const std::optional<std::wstring> clipboard = ClipboardText();
  ASSERT_FALSE(shown.empty());

  ASSERT_TRUE(app.ReplaceText(kIdEditInput, L"7.11.1917"));
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(app.Text(kIdEditInput), L"7.11.1917");
  EXPECT_EQ(app.Text(kIdMemoText), shown);
  EXPECT_EQ(ClipboardText(), clipboard);
  // Nor does leaving the field for another control.
  ASSERT_TRUE(app.PressKey(VK_TAB));
  EXPECT_EQ(app.Text(kIdMemoText), shown);
  EXPECT_TRUE(app.NoMessageBox());
  ASSERT_TRUE(app.Close());
}

TEST_F(WindowInput, TheFieldTakesAtMostSixteenTypedCharacters) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  ASSERT_TRUE(app.ReplaceText(kIdEditInput, L"13 . 04 . 1999 . 12345"));
  // Under load the last typed characters may arrive after the driver has
  // settled: wait for the field to fill, then make sure nothing more gets in.
  const std::wstring full = L"13 . 04 . 1999 .";
  EXPECT_TRUE(WaitUntil([&] { return app.Text(kIdEditInput).size() >= full.size(); }));
  PumpFor(milliseconds(300));
  EXPECT_EQ(app.Text(kIdEditInput), full);
  ASSERT_TRUE(app.Close());
}

TEST_F(WindowInput, PicksFromTheLists) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();

  // 5 April 2022 from the lists, one list after the other; every pick writes
  // the date into the field and converts it.
  ASSERT_TRUE(PickWithKeys(app, kIdCmbYear, 2022 - 1900));
  ASSERT_TRUE(PickWithKeys(app, kIdCmbMonth, 3));
  ASSERT_TRUE(PickWithKeys(app, kIdCmbDay, 4));
  EXPECT_EQ(app.Text(kIdEditInput), L"5.4.2022");
  EXPECT_EQ(app.Text(kIdMemoText), L"пятое апреля две тысячи двадцать второго года");
  EXPECT_EQ(ClipboardText(), L"пятое апреля две тысячи двадцать второго года");

  ASSERT_TRUE(PickWithKeys(app, kIdCmbDay, 6));
  EXPECT_EQ(app.Text(kIdEditInput), L"7.4.2022");
  EXPECT_EQ(app.Text(kIdMemoText), L"седьмое апреля две тысячи двадцать второго года");
  EXPECT_EQ(ClipboardText(), L"седьмое апреля две тысячи двадцать второго года");
  EXPECT_TRUE(app.NoMessageBox());
  ASSERT_TRUE(app.Close());
}

// A list replaces only its own part of the date: after a typed date, picking a
// day keeps the typed month and year, while the other lists stay as they were.
TEST_F(WindowInput, PickAfterTypedDateKeepsTheTypedMonthAndYear) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  const std::optional<std::wstring> month = app.ComboText(kIdCmbMonth);
  const std::optional<std::wstring> year = app.ComboText(kIdCmbYear);

  ASSERT_TRUE(TypeAndEnter(app, L"7.11.1917"));
  ASSERT_EQ(app.Text(kIdMemoText), L"седьмое ноября тысяча девятьсот семнадцатого года");

  ASSERT_TRUE(PickWithKeys(app, kIdCmbDay, 4));
  EXPECT_EQ(app.Text(kIdEditInput), L"5.11.1917");
  EXPECT_EQ(app.Text(kIdMemoText), L"пятое ноября тысяча девятьсот семнадцатого года");
  EXPECT_EQ(ClipboardText(), L"пятое ноября тысяча девятьсот семнадцатого года");
  EXPECT_EQ(app.ComboText(kIdCmbMonth), month);
  EXPECT_EQ(app.ComboText(kIdCmbYear), year);
  EXPECT_TRUE(app.NoMessageBox());
  ASSERT_TRUE(app.Close());
}

TEST_F(WindowInput, PicksTheEnding) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  ASSERT_TRUE(TypeAndEnter(app, L"13.04.1999"));
  ASSERT_EQ(app.Text(kIdMemoText), L"тринадцатое апреля тысяча девятьсот девяносто девятого года");

  ASSERT_TRUE(app.Click(kIdRbEndingGenitive));
  EXPECT_TRUE(app.IsChecked(kIdRbEndingGenitive));
  EXPECT_EQ(app.Text(kIdMemoText), L"тринадцатого апреля тысяча девятьсот девяносто девятого года");
  EXPECT_EQ(ClipboardText(), L"тринадцатого апреля тысяча девятьсот девяносто девятого года");
  // The arrow keys move inside the group, and the move is a pick.
  ASSERT_TRUE(app.PressKey(VK_UP));
  EXPECT_TRUE(app.IsChecked(kIdRbEndingNeuter));
  EXPECT_EQ(app.Text(kIdMemoText), L"тринадцатое апреля тысяча девятьсот девяносто девятого года");
  ASSERT_TRUE(app.Close());
}

// A wrong date gives one message box listing every problem (or the failure's
// own text for a part that is no number), and leaves the result box and the
// clipboard as they were; the window then goes on working.
TEST_F(WindowInput, WrongDateShowsOneMessageBox) {
  struct Row {
    std::wstring typed;
    Confirm how;
    std::wstring message;
  };
  const Row rows[] = {
      // Checks of the parts, all reported together, each on a line of its own.
      {L"32.13.1899", Confirm::Enter,
       L"День должен быть от 1 до 31!\r\nМесяц должен быть от 1 до 12!\r\n"
       L"Год должен быть от 1900 до 2099!\r\n"},
      {L"32.13.1899", Confirm::ButtonClick,
       L"День должен быть от 1 до 31!\r\nМесяц должен быть от 1 до 12!\r\n"
       L"Год должен быть от 1900 до 2099!\r\n"},
      {L"13.04.2100", Confirm::Enter, L"Год должен быть от 1900 до 2099!\r\n"},
      {L"13.04.0", Confirm::ButtonSpace,
       L"Год должен быть больше 0!\r\nГод должен быть от 1900 до 2099!\r\n"},
      {L"199", Confirm::Enter, L"Неправильный формат даты!\r\n"},
      {L"", Confirm::ButtonClick, L"Неправильный формат даты!\r\n"},
      // A part that is not a number stops the conversion at once.
      {L"ab.04.1999", Confirm::Enter, L"'ab' is not a valid integer value"},
      {L"13.04.19x9", Confirm::ButtonClick, L"'19x9' is not a valid integer value"},
  };
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  ASSERT_TRUE(TypeAndEnter(app, L"13.04.1999"));
  const std::wstring shown = L"тринадцатое апреля тысяча девятьсот девяносто девятого года";
  ASSERT_EQ(app.Text(kIdMemoText), shown);

  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << NameOf(row.how) << " after «" << row.typed << "»");
    ASSERT_TRUE(SetClipboardText(L"до ошибки"));
    // The box is modal; the program still answers while it is up.
    ASSERT_TRUE(TypeAndConfirm(app, row.typed, row.how));
    const std::optional<MessageBoxInfo> box = app.WaitForMessageBox();
    ASSERT_TRUE(box.has_value()) << "no message box";
    EXPECT_EQ(box->caption, kMainCaption);
    EXPECT_EQ(box->text, row.message);
    ASSERT_TRUE(app.PressOk(*box));
    // A second box would be up by the time the program answers again.
    ASSERT_TRUE(app.Settle());
    std::optional<MessageBoxInfo> second = app.FindMessageBox();
    EXPECT_FALSE(second.has_value()) << "a second box: " << (second ? second->text : L"");
    if (second) app.PressOk(*second);

    EXPECT_EQ(app.Text(kIdMemoText), shown);
    EXPECT_EQ(ClipboardText(), L"до ошибки");
  }

  ASSERT_TRUE(TypeAndEnter(app, L"1.1.2000"));
  EXPECT_EQ(app.Text(kIdMemoText), L"первое января двухтысячного года");
  EXPECT_EQ(ClipboardText(), L"первое января двухтысячного года");
  EXPECT_TRUE(app.NoMessageBox());
  ASSERT_TRUE(app.Close());
  EXPECT_EQ(app.ExitCode(), 0u);
}

}  // namespace
}  // namespace tesmira::e2e
