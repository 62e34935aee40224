#include "window/main_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/option_boxes.h"
#include "tests/window/fakes.h"
#include "window/settings.h"

namespace tesmira::testing {
namespace {

using namespace boxes;

// The fake clock's today, 5 April 2022, with the default options.
constexpr std::string_view kTodayWords = "пятое апреля две тысячи двадцать второго года";
// The words for 13.04.1999 with the default options: the "-ое" ending, nothing in digits, and
// "года" at the end because InsertYear is ticked at start. A change to a default option shows up
// here first.
constexpr std::string_view kWords13041999 =
    "тринадцатое апреля тысяча девятьсот девяносто девятого года";
constexpr std::string_view kWords07111917 = "седьмое ноября тысяча девятьсот семнадцатого года";
// The line break belongs to the expected text. Validation ends its lines with one, so several
// problems can be joined into a single message.
constexpr std::string_view kBadFormat = "Неправильный формат даты!\r\n";

// The ticked boxes in the order of their ids, which is the option table's.
std::vector<ControlId> TickedBoxes(const FakeView& view) {
  std::vector<ControlId> ticked;
  for (const auto& [box, on] : view.checked) {
    if (on) ticked.push_back(box);
  }
  return ticked;
}

// ---------------------------------------------------------------------------
// Start-up

TEST(MainWindowStart, FirstStartWithoutSettingsFile) {
  Harness h;
  h.clipboard.text = "copied before the start";
  h.window.FormCreate();

  EXPECT_EQ(h.view.position, (ScreenPoint{450, 200}));
  EXPECT_EQ(TickedBoxes(h.view), (std::vector{kClipboard, kInsertYear}));
  EXPECT_EQ(h.view.endingIndex, 0);
  EXPECT_FALSE(h.view.enabled[kBracketDate]);
  EXPECT_EQ(h.view.themes, std::vector<bool>{false});
  EXPECT_TRUE(h.view.stayOnTop.empty());
  EXPECT_EQ(h.autoStart.calls, std::vector<bool>{false});

  EXPECT_EQ(h.view.dayIndex, 4);
  EXPECT_EQ(h.view.monthIndex, 3);
  ASSERT_EQ(h.view.years.size(), 200u);
  EXPECT_EQ(h.view.years.front(), "1900");
  EXPECT_EQ(h.view.years.back(), "2099");
  EXPECT_EQ(h.view.PickerText(Picker::Year), "2022");
  EXPECT_EQ(h.view.input, "5.4.2022");
  EXPECT_EQ(h.window.state().inputSource, InputSource::TextField);

  // Today's words are shown, and what the user had copied stays for pasting.
  EXPECT_EQ(h.view.result, kTodayWords);
  EXPECT_EQ(h.clipboard.text, "copied before the start");
  EXPECT_EQ(h.clipboard.writeCount, 0);
  EXPECT_TRUE(h.view.messages.empty());
  EXPECT_EQ(h.storage.writeCount, 0);
  EXPECT_EQ(h.view.saveTimerStarts, 0);
  // The hot keys are there before the window is ever activated.
  EXPECT_EQ(h.hotKeys.calls,
            (std::vector{HotKey::ConvertSelection, HotKey::ConvertClipboard, HotKey::Restore}));

  // The user's own conversions write the clipboard.
  h.TypeAndEnter("13.04.1999");
  EXPECT_EQ(h.clipboard.text, kWords13041999);
}

TEST(MainWindowStart, AppliesSavedSettings) {
  Harness h;
  h.storage.file =
      "[Options]\r\nxPos=10\r\nyPos=-20\r\nidEnding=1\r\ncapital=1\r\nclipboard=0\r\n"
      "insert=1\r\nbracketDate=1\r\ninsertYear=0\r\nautoStart=1\r\nstayTop=1\r\ndark=1\r\n";
  h.window.FormCreate();

  EXPECT_EQ(h.view.position, (ScreenPoint{10, -20}));
  EXPECT_EQ(TickedBoxes(h.view),
            (std::vector{kCapital, kBracketDate, kInsert, kAutoStart, kStayTop, kDark}));
  EXPECT_TRUE(h.view.enabled[kBracketDate]);
  EXPECT_EQ(h.view.themes, std::vector<bool>{true});
  EXPECT_EQ(h.view.stayOnTop, std::vector<bool>{true});
  EXPECT_EQ(h.autoStart.calls, std::vector<bool>{true});
  EXPECT_EQ(h.view.result, "(5.4.2022) ПЯТОГО АПРЕЛЯ ДВЕ ТЫСЯЧИ ДВАДЦАТЬ ВТОРОГО");
  EXPECT_EQ(h.clipboard.writeCount, 0);
}

TEST(MainWindowStart, AutoStartFailureEndsStartUp) {
  Harness h;
  // The fake records the call and then throws this text. FormCreate must catch it and show the
  // text unchanged as the message.
  h.autoStart.failure = "Failed to set data for 'Tesmira 1.03'";
  h.window.FormCreate();

  EXPECT_EQ(h.view.messages, std::vector<std::string>{"Failed to set data for 'Tesmira 1.03'"});
  // {-1, -1} is the fake's own starting value: the window was not moved, and the steps that fill
  // the field and show today's words did not run either.
  EXPECT_EQ(h.view.position, (ScreenPoint{-1, -1}));
  EXPECT_TRUE(h.view.input.empty());
  EXPECT_TRUE(h.view.result.empty());
  EXPECT_EQ(h.clipboard.writeCount, 0);
  EXPECT_EQ(h.hotKeys.calls.size(), 3u);  // the keys do not depend on the logon entry
}

// An idEnding outside the known endings must not reach the radio group or the conversion. 7 is
// read as 0, and the activation, which selects the saved ending, has to agree with that.
TEST(MainWindowStart, StrayEndingReadsAsNeuter) {
  Harness h;
  h.storage.file = "[Options]\r\nidEnding=7\r\n";
  h.window.FormCreate();
  h.window.FormActivate();
  EXPECT_EQ(h.window.state().ending, Ending::Neuter);
  EXPECT_EQ(h.view.endingIndex, 0);
  EXPECT_EQ(h.view.result, kTodayWords);
}

// ---------------------------------------------------------------------------
// Typed dates

TEST(MainWindowInput, TypedDateConvertsOnceOnEnterOrButton) {
  struct Row {
    const char* name;
    // What the user does after typing. Typing on its own, or a key other than Enter, must leave
    // today's words in place.
    std::function<void(Harness&)> confirm;  // nullptr: only typed
    std::string_view expectedResult;
    int expectedConversions;
  };
  const std::vector<Row> rows = {
      {"typing alone", nullptr, kTodayWords, 0},
      {"another key", [](Harness& h) { h.window.EditInputKeyDown(false); }, kTodayWords, 0},
      {"Enter", [](Harness& h) { h.PressEnter(); }, kWords07111917, 1},
      {"button", [](Harness& h) { h.window.ButtonConvertClick(); }, kWords07111917, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    h.window.FormCreate();
    h.Type("7.11.1917");
    if (row.confirm) row.confirm(h);
    EXPECT_EQ(h.view.result, row.expectedResult);
    // The clipboard box is ticked by default and start-up writes nothing, so this count equals the
    // number of conversions the user caused. Two here would mean that one action converted twice.
    EXPECT_EQ(h.clipboard.writeCount, row.expectedConversions);
    EXPECT_TRUE(h.view.messages.empty());
  }
}

// A date can fail in two ways: validation finds problems and lists them, or a piece cannot be read
// as a number and the error's own text is shown. Enter and the button must treat both alike: one
// box, with the old result and the clipboard untouched.
TEST(MainWindowInput, ProblemsAreShownOnceAndChangeNothing) {
  struct Row {
    std::string_view typed;
    bool viaButton;
    std::string expectedMessage;
  };
  // 32.13.1899 breaks the day, month and year limits at once, and the three lines must arrive in
  // one message, not in three boxes one after another.
  const std::vector<Row> rows = {
      // Validation reports.
      {"abc", false, std::string(kBadFormat)},
      {"abc", true, std::string(kBadFormat)},
      {"32.13.1899", false,
       "День должен быть от 1 до 31!\r\nМесяц должен быть от 1 до 12!\r\n"
       "Год должен быть от 1900 до 2099!\r\n"},
      // A piece that is no number: the failure's own text.
      {"ab.04.1999", false, "'ab' is not a valid integer value"},
      {"ab.04.1999", true, "'ab' is not a valid integer value"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.typed) + (row.viaButton ? " + button" : " + Enter"));
    Harness h;
    h.window.FormCreate();
    h.Type(row.typed);
    row.viaButton ? h.window.ButtonConvertClick() : h.PressEnter();
    EXPECT_EQ(h.view.messages, std::vector<std::string>{row.expectedMessage});
    EXPECT_EQ(h.view.result, kTodayWords);
    EXPECT_EQ(h.clipboard.writeCount, 0);

    // The window goes on.
    h.TypeAndEnter("13.04.1999");
    EXPECT_EQ(h.view.result, kWords13041999);
  }
}

TEST(MainWindowInput, BusyClipboardIsReportedAndResultKept) {
  Harness h;
  h.window.FormCreate();
  // Set after FormCreate so that the failure meets the user's conversion and not start-up.
  h.clipboard.busy = true;
  h.TypeAndEnter("13.04.1999");
  EXPECT_EQ(h.view.messages, std::vector<std::string>{"Cannot open clipboard"});
  // The words were ready, but the clipboard refused them. The result box must keep the old words,
  // because new ones there would suggest that they can be pasted.
  EXPECT_EQ(h.view.result, kTodayWords);
}

// ---------------------------------------------------------------------------
// The three lists

TEST(MainWindowPickers, PickWritesTheDateIntoTheFieldAndConvertsIt) {
  struct Row {
    const char* name;
    std::string_view typedFirst;  // typed and entered before the pick; empty: none
    std::function<void(Harness&)> pick;
    std::string_view expectedInput;
    std::string_view expectedResult;
  };
  const std::vector<Row> rows = {
      // From the start-up date, 5 April 2022.
      {"day 7", "", [](Harness& h) { h.PickDay(7); }, "7.4.2022",
       "седьмое апреля две тысячи двадцать второго года"},
      {"month 12", "", [](Harness& h) { h.PickMonth(12); }, "5.12.2022",
       "пятое декабря две тысячи двадцать второго года"},
      {"year 1999", "", [](Harness& h) { h.PickYear(1999); }, "5.4.1999",
       "пятое апреля тысяча девятьсот девяносто девятого года"},
      // After a typed date the pick keeps the typed month and year.
      {"day 5 after 7.11.1917", "7.11.1917", [](Harness& h) { h.PickDay(5); }, "5.11.1917",
       "пятое ноября тысяча девятьсот семнадцатого года"},
      {"year 2000 after 7.11.1917", "7.11.1917", [](Harness& h) { h.PickYear(2000); }, "7.11.2000",
       "седьмое ноября двухтысячного года"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    h.window.FormCreate();
    if (!row.typedFirst.empty()) h.TypeAndEnter(row.typedFirst);
    h.window.CmbDayClick();
    row.pick(h);
    EXPECT_EQ(h.view.input, row.expectedInput);
    EXPECT_EQ(h.view.result, row.expectedResult);
    EXPECT_EQ(h.window.state().inputSource, InputSource::TextField);
    EXPECT_TRUE(h.view.messages.empty());
  }
}

TEST(MainWindowPickers, PickAfterTypedDateLeavesTheOtherListsAlone) {
  Harness h;
  h.window.FormCreate();
  h.TypeAndEnter("7.11.1917");
  h.PickDay(5);
  // The conversion used November 1917 from the field, but these lists keep their start-up values.
  // Moving them here would change what a later conversion from the lists gives.
  EXPECT_EQ(h.view.PickerText(Picker::Month), "04");
  EXPECT_EQ(h.view.PickerText(Picker::Year), "2022");
}

// When the field already shows the text the pick would write, the field
// reports no change and the conversion reads all three lists.
TEST(MainWindowPickers, SameTextLeavesTheListsInCharge) {
  Harness h;
  h.window.FormCreate();
  h.TypeAndEnter("7.11.1917");
  // Typed without Enter, so the field already holds exactly what picking day 5 will produce from
  // the entered 7.11.1917.
  h.Type("5.11.1917");
  h.PickDay(5);
  EXPECT_EQ(h.window.state().inputSource, InputSource::Pickers);
  EXPECT_EQ(h.view.input, "5.11.1917");
  // The lists stand at 5, 04 and 2022, so today's words come out although the field reads
  // 5.11.1917.
  EXPECT_EQ(h.view.result, kTodayWords);
}

// Whatever gives the date, a day past its month's end is refused with the
// month's length and delivers nothing: the lists (31 picked while the month
// list shows February, the field already showing the day's text) and a bare
// year after 29 February.
TEST(MainWindowPickers, NoSourceSpellsADayPastItsMonth) {
  struct Row {
    const char* name;
    // The first step brings the window into the state the case needs, and the second asks for the
    // impossible date.
    std::function<void(Harness&)> before, act;
    std::string expectedMessage;
  };
  // In the first case the lists end at 31, February and 2022, a year whose February has 28 days.
  // In the second, the bare year takes over day 29 and month 2 from the date before it, which was
  // valid in the leap year 2000 but does not exist in 1999.
  const std::vector<Row> rows = {
      {"day 31 from the list in February",
       [](Harness& h) {
         // Picking the month first leaves the month list on February. The typed 31.1.2001 then
         // makes the field match what picking day 31 would write, so the lists stay in charge and
         // their February counts.
         h.PickMonth(2);
         h.TypeAndEnter("31.1.2001");
       },
       [](Harness& h) { h.PickDay(31); }, "День должен быть от 1 до 28!\r\n"},
      {"1999 after 29.2.2000", [](Harness& h) { h.TypeAndEnter("29.2.2000"); },
       [](Harness& h) { h.TypeAndEnter("1999"); }, "День должен быть от 1 до 28!\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    h.window.FormCreate();
    row.before(h);
    ASSERT_TRUE(h.view.messages.empty());
    // The preparation has already converted dates and written the clipboard, so the check is
    // against this snapshot and not against the start-up values.
    const std::string result = h.view.result;
    const int writes = h.clipboard.writeCount;
    row.act(h);
    EXPECT_EQ(h.view.messages, std::vector<std::string>{row.expectedMessage});
    EXPECT_EQ(h.view.result, result);
    EXPECT_EQ(h.clipboard.writeCount, writes);
  }
}

TEST(MainWindowPickers, ClicksChooseTheInputSource) {
  struct Row {
    const char* name;
    void (MainWindow::*handler)() noexcept;
    InputSource expected;
  };
  const std::vector<Row> rows = {
      {"GbDateClick", &MainWindow::GbDateClick, InputSource::Pickers},
      {"CmbDayClick", &MainWindow::CmbDayClick, InputSource::Pickers},
      {"CmbMonthClick", &MainWindow::CmbMonthClick, InputSource::Pickers},
      {"CmbYearClick", &MainWindow::CmbYearClick, InputSource::Pickers},
      {"EditInputClick", &MainWindow::EditInputClick, InputSource::TextField},
      {"GbInputClick", &MainWindow::GbInputClick, InputSource::TextField},
  };
  for (const InputSource before : {InputSource::Pickers, InputSource::TextField}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) +
                   (before == InputSource::Pickers ? " after Pickers" : " after TextField"));
      Harness h;
      h.window.FormCreate();
      before == InputSource::Pickers ? h.window.GbDateClick() : h.window.GbInputClick();
      (h.window.*row.handler)();
      EXPECT_EQ(h.window.state().inputSource, row.expected);
      EXPECT_EQ(h.clipboard.writeCount, 0);  // a click alone converts nothing
    }
  }
}

// ---------------------------------------------------------------------------
// Option boxes

TEST(MainWindowOptions, ToggleTakesEffectAtOnce) {
  struct Row {
    ControlId box;
    const char* name;
    bool converts;
    std::string_view expectedResult;  // after 13.04.1999 with the default options
  };
  const std::vector<Row> rows = {
      // Output options convert again.
      {kDayNum, "DayNum", true, "13 апреля тысяча девятьсот девяносто девятого года"},
      {kMonthNum, "MonthNum", true, "тринадцатое 4 тысяча девятьсот девяносто девятого года"},
      {kYearNum, "YearNum", true, "тринадцатое апреля 1999 года"},
      {kInsertYear, "InsertYear (off)", true,
       "тринадцатое апреля тысяча девятьсот девяносто девятого"},
      {kInsertDot, "InsertDot", true,
       "тринадцатое апреля тысяча девятьсот девяносто девятого года."},
      {kInsert, "Insert", true,
       "13.4.1999 тринадцатое апреля тысяча девятьсот девяносто девятого года"},
      {kBracketText, "BracketText", true,
       "(тринадцатое апреля тысяча девятьсот девяносто девятого года)"},
      {kCapital, "Capital", true, "ТРИНАДЦАТОЕ АПРЕЛЯ ТЫСЯЧА ДЕВЯТЬСОТ ДЕВЯНОСТО ДЕВЯТОГО ГОДА"},
      {kCapitalFirst, "CapitalFirst", true,
       "Тринадцатое апреля тысяча девятьсот девяносто девятого года"},
      // Converted again, with nothing to show for the full date.
      {kInsertNull, "InsertNull", true, kWords13041999},
      {kInsertOne, "InsertOne", true, kWords13041999},
      {kBracketDate, "BracketDate", true, kWords13041999},
      // Window boxes do not convert.
      {kClipboard, "Clipboard (off)", false, kWords13041999},
      {kAutoStart, "Auto", false, kWords13041999},
      {kStayTop, "StayTop", false, kWords13041999},
      {kDark, "Dark", false, kWords13041999},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    h.window.FormCreate();
    h.TypeAndEnter("13.04.1999");
    const int conversionsBefore = h.view.resultWrites;
    h.Toggle(row.box);
    EXPECT_EQ(h.view.result, row.expectedResult);
    EXPECT_EQ(h.view.resultWrites - conversionsBefore, row.converts ? 1 : 0);
    EXPECT_TRUE(h.view.messages.empty());
  }
}

TEST(MainWindowOptions, WindowBoxesActOnTheWindow) {
  Harness h;
  h.window.FormCreate();
  h.Toggle(kDark);
  h.Toggle(kStayTop);
  h.Toggle(kDark);
  h.Toggle(kStayTop);
  EXPECT_EQ(h.view.themes, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(h.view.stayOnTop, (std::vector<bool>{true, false}));

  // Without "буфер обмена" the next conversion leaves the clipboard alone.
  h.Toggle(kClipboard);
  EXPECT_FALSE(h.window.settings().options.clipboard);
  h.TypeAndEnter("13.04.1999");
  EXPECT_EQ(h.view.result, kWords13041999);
  EXPECT_EQ(h.clipboard.writeCount, 0);
}

TEST(MainWindowOptions, CapitalAndCapitalFirstExcludeEachOther) {
  struct Row {
    const char* name;
    ControlId ticked;   // ticked before
    ControlId toggled;  // then toggled
    bool expectCapital;
    bool expectCapitalFirst;
  };
  const std::vector<Row> rows = {
      {"tick Capital over CapitalFirst", kCapitalFirst, kCapital, true, false},
      {"tick CapitalFirst over Capital", kCapital, kCapitalFirst, false, true},
      {"untick Capital", kCapital, kCapital, false, false},
      {"untick CapitalFirst", kCapitalFirst, kCapitalFirst, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    h.window.FormCreate();
    h.Toggle(row.ticked);
    h.Toggle(row.toggled);
    EXPECT_EQ(h.view.checked[kCapital], row.expectCapital);
    EXPECT_EQ(h.view.checked[kCapitalFirst], row.expectCapitalFirst);
  }
  // Untick one while the other is ticked: the other stays.
  Harness h;
  h.storage.file = "[Options]\r\ncapital=1\r\ncapitalFirst=1\r\n";  // as an old file may have it
  h.window.FormCreate();
  h.Toggle(kCapital);
  EXPECT_TRUE(h.view.checked[kCapitalFirst]);
  EXPECT_TRUE(h.window.settings().options.capitalFirst);
}

TEST(MainWindowOptions, BracketDateIsEnabledExactlyWithInsert) {
  Harness h;
  h.window.FormCreate();
  EXPECT_FALSE(h.view.enabled[kBracketDate]);
  h.Toggle(kInsert);
  EXPECT_TRUE(h.view.enabled[kBracketDate]);
  h.Toggle(kBracketDate);
  EXPECT_EQ(h.view.result, "(5.4.2022) " + std::string(kTodayWords));
  h.Toggle(kInsert);
  EXPECT_FALSE(h.view.enabled[kBracketDate]);
  EXPECT_EQ(h.view.result, kTodayWords);
}

// ---------------------------------------------------------------------------
// Ending

TEST(MainWindowEnding, PickedEndingConvertsAndIsSaved) {
  Harness h;
  h.window.FormCreate();
  // Index 1 is the "-ого" ending, which turns "пятое" into "пятого". The year is already in that
  // form and does not change.
  h.PickEnding(1);
  EXPECT_EQ(h.view.result, "пятого апреля две тысячи двадцать второго года");
  h.view.position = {1, 2};
  // Closing saves at once, without waiting for the save timer.
  h.window.FormClose();
  ASSERT_TRUE(h.storage.file);
  EXPECT_EQ(ParseSettings(*h.storage.file).idEnding, 1);
}

// Clicking the ending that is already selected must neither convert nor start a save. The harness
// moves the group's index before it raises the click, as Windows does, so the window has to
// compare with the ending it remembers and not with the view.
TEST(MainWindowEnding, PickingTheTickedItemConvertsNothing) {
  Harness h;
  h.window.FormCreate();
  h.window.FormActivate();
  // Taken after the activation, so a conversion made while activating would not be counted against
  // the picks.
  const int before = h.view.resultWrites;
  h.PickEnding(0);
  EXPECT_EQ(h.view.resultWrites, before);
  EXPECT_EQ(h.view.saveTimerStarts, 0);
  // The first click changes the ending and converts; the repeated one changes nothing, so the
  // difference below is 1.
  h.PickEnding(1);
  h.PickEnding(1);
  EXPECT_EQ(h.view.resultWrites - before, 1);
}

// The first activation puts the radio group on the ending from the file. This goes through the
// same change as a user's pick, but it must not count as one: no clipboard write and no save.
TEST(MainWindowEnding, ActivationSelectsTheSavedEnding) {
  struct Row {
    std::string_view file;
    int expectedIndex;
    std::string_view expectedResult;
  };
  const std::vector<Row> rows = {
      {"[Options]\r\nidEnding=0\r\n", 0, kTodayWords},
      // The group changes from "- ое" to "- ого" and converts once more, for
      // the result box only: the clipboard is still the user's.
      {"[Options]\r\nidEnding=1\r\n", 1, "пятого апреля две тысячи двадцать второго года"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    Harness h;
    h.storage.file = std::string(row.file);
    h.window.FormCreate();
    h.window.FormActivate();
    // A second activation finds the group already set and must leave the result, the clipboard and
    // the save timer as they were.
    h.window.FormActivate();
    EXPECT_EQ(h.view.endingIndex, row.expectedIndex);
    EXPECT_EQ(h.view.result, row.expectedResult);
    EXPECT_EQ(h.clipboard.writeCount, 0);
    EXPECT_EQ(h.view.saveTimerStarts, 0);  // nothing changed for the file
  }
}

// ---------------------------------------------------------------------------
// Hot keys

TEST(MainWindowHotKeys, RegisteredAtStartTakenKeysToldAtFirstActivation) {
  struct Row {
    std::set<HotKey> taken;
    std::vector<std::string> expectedMessages;
  };
  const std::vector<Row> rows = {
      {{}, {}},
      {{HotKey::ConvertSelection, HotKey::Restore},
       {"Горячая клавиша Ctrl + Alt + Shift + F10 уже используется\n"
        "Горячая клавиша Ctrl + Alt + Shift + F12 уже используется\n"}},
      {{HotKey::ConvertSelection, HotKey::ConvertClipboard, HotKey::Restore},
       {"Горячая клавиша Ctrl + Alt + Shift + F10 уже используется\n"
        "Горячая клавиша Ctrl + Alt + Shift + F11 уже используется\n"
        "Горячая клавиша Ctrl + Alt + Shift + F12 уже используется\n"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.expectedMessages));
    Harness h;
    // Must be set before FormCreate, because that is where the keys are registered and where
    // Register gives its answer.
    h.hotKeys.taken = row.taken;
    h.window.FormCreate();
    EXPECT_TRUE(h.view.messages.empty());  // not in front of what the user is doing
    // Three activations, yet the calls and messages below stay as after the first: no key is
    // registered again and the box does not come back.
    for (int i = 0; i < 3; ++i) h.window.FormActivate();
    EXPECT_EQ(h.hotKeys.calls,
              (std::vector{HotKey::ConvertSelection, HotKey::ConvertClipboard, HotKey::Restore}));
    EXPECT_EQ(h.view.messages, row.expectedMessages);
  }
}

// Hot keys as the settings file names them: another chord, one switched off,
// and a text that names no chord (the default then, and a line saying so,
// with the taken keys named as configured, in one box at the first activation).
TEST(MainWindowHotKeys, ChordsFromTheSettingsFile) {
  Harness h;
  h.storage.file =
      "[Options]\r\nhotKeySelection=\r\nhotKeyClipboard= alt + CTRL + f9 \r\n"
      "hotKeyRestore=Ctrl+Alt+Shift+F13+Q\r\n";
  // The clipboard key is taken under its configured chord, so the message must name Ctrl + Alt +
  // F9 and not the default.
  h.hotKeys.taken = {HotKey::ConvertClipboard};
  h.window.FormCreate();
  // hotKeySelection is empty, which switches that key off, so Register is not called for it at
  // all.
  EXPECT_EQ(h.hotKeys.calls, (std::vector{HotKey::ConvertClipboard, HotKey::Restore}));
  // "Ctrl+Alt+Shift+F13+Q" names two keys and cannot be read, so the restore key falls back to
  // F12. The clipboard chord is understood despite its order, spaces and mixed case.
  EXPECT_EQ(h.hotKeys.chords, (std::vector{KeyChord{kCtrl | kAlt, FunctionKey(9)},
                                           KeyChord{kCtrl | kAlt | kShift, FunctionKey(12)}}));
  EXPECT_TRUE(h.view.messages.empty());
  h.window.FormActivate();
  EXPECT_EQ(h.view.messages,
            std::vector<std::string>{
                "Горячая клавиша Ctrl + Alt + F9 уже используется\n"
                "Не понимаю сочетание клавиш «Ctrl+Alt+Shift+F13+Q» в hotKeyRestore, использую "
                "Ctrl+Alt+Shift+F12\n"});
  // The file keeps what the user wrote.
  h.window.FormClose();
  const Settings saved = ParseSettings(*h.storage.file);
  // A switched-off key must be saved as empty; writing the default instead would switch it on at
  // the next start. The entries follow the order selection, clipboard, restore.
  EXPECT_EQ(saved.hotKeys[0], "");
  // The spaces around the value are gone, but the order, case and inner spaces stay as written;
  // the standard spelling is used just for messages.
  EXPECT_EQ(saved.hotKeys[1], "alt + CTRL + f9");
  // The unreadable text is kept as well, so the user can find and correct it. The fallback is not
  // written over it.
  EXPECT_EQ(saved.hotKeys[2], "Ctrl+Alt+Shift+F13+Q");
}

TEST(MainWindowHotKeys, ConvertSelectionAndClipboard) {
  struct Row {
    const char* name;
    HotKey key;
    std::optional<std::string> selection;  // F10: what the capture copies; nullopt: nothing
    std::string clipboardBefore;
    std::string expectedInput;
    std::string_view expectedResult;
    std::string expectedClipboard;
    std::vector<std::string> expectedMessages;
  };
  const std::string today(kTodayWords);
  const std::vector<Row> rows = {
      // F10 converts the selection it copied.
      {"F10 13.04.1999",
       HotKey::ConvertSelection,
       "13.04.1999",
       "old",
       "13.04.1999",
       kWords13041999,
       std::string(kWords13041999),
       {}},
      // Nothing copied: the old clipboard text is not converted.
      {"F10 no selection",
       HotKey::ConvertSelection,
       std::nullopt,
       "1.1.2001",
       "5.4.2022",
       kTodayWords,
       "1.1.2001",
       {"Не удалось скопировать выделение!"}},
      {"F10 selection not a date",
       HotKey::ConvertSelection,
       "abcd",
       "old",
       "abcd",
       kTodayWords,
       "abcd",
       {"В буфере текст!"}},
      // F11 converts what the clipboard holds.
      {"F11 1999",
       HotKey::ConvertClipboard,
       std::nullopt,
       "1999",
       "1999",
       "тысяча девятьсот девяносто девятого года",
       "тысяча девятьсот девяносто девятого года",
       {}},
      {"F11 abcd",
       HotKey::ConvertClipboard,
       std::nullopt,
       "abcd",
       "abcd",
       kTodayWords,
       "abcd",
       {"В буфере текст!"}},
      {"F11 abc",
       HotKey::ConvertClipboard,
       std::nullopt,
       "abc",
       "abc",
       kTodayWords,
       "abc",
       {std::string(kBadFormat)}},
      {"F11 date and a word",
       HotKey::ConvertClipboard,
       std::nullopt,
       "12.05.2021 Иванов",
       "12.05.2021 Иванов",
       kTodayWords,
       "12.05.2021 Иванов",
       {std::string(kBadFormat)}},
      // As documents write it: the field shows it as it came.
      {"F11 date and the year mark",
       HotKey::ConvertClipboard,
       std::nullopt,
       "12.05.2021 года",
       "12.05.2021 года",
       "двенадцатое мая две тысячи двадцать первого года",
       "двенадцатое мая две тысячи двадцать первого года",
       {}},
      // A spreadsheet cell or a line of a document comes with its line break.
      {"F11 date and a line break",
       HotKey::ConvertClipboard,
       std::nullopt,
       "13.04.1999\r\n",
       "13.04.1999",
       kWords13041999,
       std::string(kWords13041999),
       {}},
      {"F10 selection ending in a line break",
       HotKey::ConvertSelection,
       "13.04.1999\n",
       "old",
       "13.04.1999",
       kWords13041999,
       std::string(kWords13041999),
       {}},
      // Longer than the 16 characters typing allows.
      {"F11 long text",
       HotKey::ConvertClipboard,
       std::nullopt,
       "13.04.1999          ",
       "13.04.1999          ",
       kWords13041999,
       std::string(kWords13041999),
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    h.window.FormCreate();
    h.window.GbDateClick();  // the lists were in charge before the key
    h.capture.selection = row.selection;
    h.clipboard.text = row.clipboardBefore;
    h.window.HotKeyPressed(row.key);
    EXPECT_EQ(h.capture.calls, row.key == HotKey::ConvertSelection ? 1 : 0);
    EXPECT_EQ(h.view.input, row.expectedInput);
    EXPECT_EQ(h.view.result, row.expectedResult);
    EXPECT_EQ(h.clipboard.text, row.expectedClipboard);
    EXPECT_EQ(h.view.messages, row.expectedMessages);
  }
}

// "вставлять сразу": F10's words replace the selection and the clipboard
// ends as it began; without a paste it behaves as without the box.
TEST(MainWindowHotKeys, PasteReplacesTheSelectionAndKeepsTheClipboard) {
  struct Row {
    const char* name;
    HotKey key;
    std::optional<std::string> selection;
    std::string clipboardBefore;
    Pasted answer;     // what the window in front does with the paste
    bool toClipboard;  // "буфер обмена"
    std::vector<std::string> expectedPastes;
    std::string expectedDocument;
    std::string expectedClipboard;
    std::size_t expectedMessages;
  };
  const std::string words(kWords13041999);
  const std::string longText(2000, 'x');  // a read gives only its beginning
  const std::vector<Row> rows = {
      {"pasted",
       HotKey::ConvertSelection,
       "13.04.1999",
       "my text",
       Pasted::Taken,
       true,
       {words},
       words,
       "my text",
       0},
      // The words get to the document through the clipboard all the same.
      {"pasted without the clipboard box",
       HotKey::ConvertSelection,
       "13.04.1999",
       "my text",
       Pasted::Taken,
       false,
       {words},
       words,
       "my text",
       0},
      {"clipboard held no text",
       HotKey::ConvertSelection,
       "13.04.1999",
       "",
       Pasted::Taken,
       true,
       {words},
       words,
       words,
       0},
      {"terminal: the words wait on the clipboard",
       HotKey::ConvertSelection,
       "13.04.1999",
       "my text",
       Pasted::NotSent,
       true,
       {words},
       "",
       words,
       0},
      {"terminal without the clipboard box",
       HotKey::ConvertSelection,
       "13.04.1999",
       "my text",
       Pasted::NotSent,
       false,
       {words},
       "",
       "13.04.1999",
       0},
      // The window may have pasted something else: the user is told.
      {"not taken in time",
       HotKey::ConvertSelection,
       "13.04.1999",
       "my text",
       Pasted::NotTaken,
       true,
       {words},
       "",
       words,
       1},
      // Copying the selection (Windows) took the clipboard: it comes back,
      // and the user is told, whatever the clipboard box says.
      {"keys held past the limit: nothing pasted, the clipboard back, told",
       HotKey::ConvertSelection,
       "13.04.1999",
       "my text",
       Pasted::KeysHeld,
       true,
       {words},
       "",
       "my text",
       1},
      {"keys held, a long text before: given back whole",
       HotKey::ConvertSelection,
       "13.04.1999",
       longText,
       Pasted::KeysHeld,
       true,
       {words},
       "",
       longText,
       1},
      {"wrong date: nothing pasted, the clipboard back",
       HotKey::ConvertSelection,
       "31.02.1999",
       "my text",
       Pasted::Taken,
       true,
       {},
       "",
       "my text",
       1},
      {"text: nothing pasted, the clipboard back",
       HotKey::ConvertSelection,
       "abc",
       "my text",
       Pasted::Taken,
       true,
       {},
       "",
       "my text",
       1},
      {"nothing selected",
       HotKey::ConvertSelection,
       std::nullopt,
       "my text",
       Pasted::Taken,
       true,
       {},
       "",
       "my text",
       1},
      {"F11 never pastes",
       HotKey::ConvertClipboard,
       std::nullopt,
       "13.04.1999",
       Pasted::Taken,
       true,
       {},
       "",
       words,
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    h.window.FormCreate();
    h.Toggle(kAutoPaste);
    if (!row.toClipboard) h.Toggle(kClipboard);
    h.capture.selection = row.selection;
    h.capture.answer = row.answer;
    h.clipboard.text = row.clipboardBefore;
    h.window.HotKeyPressed(row.key);
    EXPECT_EQ(h.capture.pastes, row.expectedPastes);
    EXPECT_EQ(h.capture.document, row.expectedDocument);
    EXPECT_EQ(h.clipboard.text, row.expectedClipboard);
    EXPECT_EQ(h.view.messages.size(), row.expectedMessages);
    if (!row.expectedPastes.empty()) {
      EXPECT_EQ(h.view.result, words);
    }
  }
}

// The window's own conversions and an unticked box never paste.
TEST(MainWindowHotKeys, OnlyTheSelectionKeyWithTheBoxPastes) {
  Harness h;
  h.window.FormCreate();
  h.capture.selection = "13.04.1999";
  h.window.HotKeyPressed(HotKey::ConvertSelection);
  EXPECT_TRUE(h.capture.pastes.empty());
  EXPECT_EQ(h.clipboard.text, kWords13041999);
  h.Toggle(kAutoPaste);
  h.TypeAndEnter("14.04.1999");
  h.window.ButtonConvertClick();
  EXPECT_TRUE(h.capture.pastes.empty());
}

// Formatted content comes back with every format it had; content too large to
// keep whole is not taken for a paste at all.
TEST(MainWindowHotKeys, PasteGivesBackEveryFormatOrDoesNotPaste) {
  const std::vector<std::pair<std::string, std::string>> kRich = {
      {"text/html", "<b>my text</b>"}, {"text/rtf", "{\\rtf1 my text}"}};
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "kept whole" : "too large to keep");
    Harness h;
    h.window.FormCreate();
    h.Toggle(kAutoPaste);
    h.clipboard.text = "my text";
    h.clipboard.formats = kRich;
    h.clipboard.whole = whole;
    h.capture.selection = "13.04.1999";
    h.window.HotKeyPressed(HotKey::ConvertSelection);
    EXPECT_EQ(h.clipboard.text, "my text");
    EXPECT_EQ(h.clipboard.formats, whole ? kRich : decltype(kRich){});
    EXPECT_EQ(h.capture.document, whole ? std::string(kWords13041999) : std::string());
    EXPECT_EQ(h.view.messages.size(), whole ? 0u : 1u);
    EXPECT_EQ(h.view.result, kWords13041999);
  }
}

// A clipboard that cannot be read before the key leaves nothing to put back:
// no paste then, the words wait on the clipboard as without the box.
TEST(MainWindowHotKeys, PasteNeedsTheClipboardsTextFirst) {
  Harness h;
  h.window.FormCreate();
  h.Toggle(kAutoPaste);
  h.capture.selection = "13.04.1999";
  h.clipboard.failingReads = 1;
  h.window.HotKeyPressed(HotKey::ConvertSelection);
  EXPECT_TRUE(h.capture.pastes.empty());
  EXPECT_EQ(h.clipboard.text, kWords13041999);
  EXPECT_TRUE(h.view.messages.empty());
}

// A session where no program may type for the user (Wayland): the box is
// greyed out with the reason, keeps the tick the settings hold, and F10
// leaves the words on the clipboard as without it.
TEST(MainWindowHotKeys, NoPasteWhereTheSessionSendsNoKeys) {
  Harness h;
  h.storage.file = "[Options]\r\nautoPaste=1\r\n";
  h.capture.unavailable = "no keys here";
  h.window.FormCreate();
  EXPECT_FALSE(h.view.enabled[kAutoPaste]);
  EXPECT_EQ(h.view.unavailable[kAutoPaste], "no keys here");
  EXPECT_TRUE(h.view.checked[kAutoPaste]);
  h.clipboard.text = "before";
  h.capture.selection = "13.04.1999";
  h.window.HotKeyPressed(HotKey::ConvertSelection);
  EXPECT_TRUE(h.capture.pastes.empty());
  EXPECT_EQ(h.clipboard.text, kWords13041999);
  h.window.FormClose();
  EXPECT_NE(h.storage.file->find("autoPaste=1"), std::string::npos);
}

// The settings decide, not the boxes: a tick reaches the hot keys, the
// conversions and the save only through the box's handler. A box that changed
// without it (a view's own doing, a message lost) changes nothing.
TEST(MainWindowOptions, TheHandlersTickIsWhatTheKeysAndTheSaveUse) {
  struct Row {
    const char* name;
    ControlId box;  // "вставлять сразу" starts unticked, "буфер обмена" ticked
    bool throughTheHandler;
    HotKey key;
    bool expectPaste;
    std::string_view expectedClipboard;  // "my text" before the key
    std::string_view expectedSetting;    // in the saved file
  };
  const std::vector<Row> rows = {
      {"paste ticked", kAutoPaste, true, HotKey::ConvertSelection, true, "my text", "autoPaste=1"},
      {"paste ticked on the box alone", kAutoPaste, false, HotKey::ConvertSelection, false,
       kWords13041999, "autoPaste=0"},
      {"clipboard unticked", kClipboard, true, HotKey::ConvertClipboard, false, "13.04.1999",
       "clipboard=0"},
      {"clipboard unticked on the box alone", kClipboard, false, HotKey::ConvertClipboard, false,
       kWords13041999, "clipboard=1"},
      {"day as a number on the box alone", kDayNum, false, HotKey::ConvertClipboard, false,
       kWords13041999, "dayNum=0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    h.window.FormCreate();
    if (row.throughTheHandler) {
      h.Toggle(row.box);
    } else {
      h.view.checked[row.box] = !h.view.checked[row.box];
    }
    h.clipboard.text = row.key == HotKey::ConvertClipboard ? "13.04.1999" : "my text";
    h.capture.selection = "13.04.1999";
    h.window.HotKeyPressed(row.key);
    EXPECT_EQ(h.capture.pastes.size(), row.expectPaste ? 1u : 0u);
    EXPECT_EQ(h.view.result, kWords13041999);
    EXPECT_EQ(h.clipboard.text, row.expectedClipboard);
    h.window.FormClose();
    ASSERT_TRUE(h.storage.file);
    EXPECT_NE(h.storage.file->find(std::string(row.expectedSetting) + "\r\n"), std::string::npos)
        << *h.storage.file;
  }
}

// Ticking one of "заглавными" and "с заглавной" unticks the other in the
// settings too: the next conversion and the save have only the one.
TEST(MainWindowOptions, AnUntickedPartnerIsOffInTheSettings) {
  Harness h;
  h.window.FormCreate();
  h.Toggle(kCapitalFirst);
  h.Toggle(kCapital);
  EXPECT_FALSE(h.window.settings().options.capitalFirst);
  h.TypeAndEnter("13.04.1999");
  EXPECT_EQ(h.view.result, "ТРИНАДЦАТОЕ АПРЕЛЯ ТЫСЯЧА ДЕВЯТЬСОТ ДЕВЯНОСТО ДЕВЯТОГО ГОДА");
  h.window.FormClose();
  ASSERT_TRUE(h.storage.file);
  EXPECT_NE(h.storage.file->find("capital=1\r\ncapitalFirst=0\r\n"), std::string::npos);
}

// A message box takes the focus from the program the user was working in. The window in front is
// therefore remembered when a convert key arrives and given back after a message; a conversion
// without one has nothing to give back.
TEST(MainWindowHotKeys, AfterAMessageTheUserIsGivenBackTheirWindow) {
  struct Row {
    const char* name;
    HotKey key;
    std::optional<std::string> selection;
    std::string clipboard;
    std::vector<std::string> expectedCalls;
  };
  // Restore calls neither, because its purpose is to bring this window to the front. "31" and "13"
  // are no complete dates, so they lead to a message.
  const std::vector<Row> rows = {
      {"converted", HotKey::ConvertClipboard, std::nullopt, "13.04.1999", {"remember"}},
      {"wrong date", HotKey::ConvertClipboard, std::nullopt, "31", {"remember", "give back"}},
      {"text", HotKey::ConvertClipboard, std::nullopt, "ab.04.1999", {"remember", "give back"}},
      {"nothing selected", HotKey::ConvertSelection, std::nullopt, "", {"remember", "give back"}},
      {"a partial selection", HotKey::ConvertSelection, "13", "", {"remember", "give back"}},
      {"restore", HotKey::Restore, std::nullopt, "", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    h.window.FormCreate();
    h.capture.selection = row.selection;
    h.clipboard.text = row.clipboard;
    h.window.HotKeyPressed(row.key);
    EXPECT_EQ(h.foreground.calls, row.expectedCalls);
  }
}

// A key pressed while a hot key's message box is open adds no second box,
// neither inside the first nor after it, and the user gets their window back
// once: the one they were in before the first key.
TEST(MainWindowHotKeys, KeysPressedDuringAMessageAddNoSecondBox) {
  for (const HotKey again : {HotKey::ConvertClipboard, HotKey::ConvertSelection}) {
    SCOPED_TRACE(static_cast<int>(again));
    Harness h;
    h.window.FormCreate();
    h.clipboard.text = "abc";
    // A real message box lets further key presses through while it is open. The fake clears this
    // callback before running it, so it runs inside one message and cannot call itself again
    // through a second one.
    h.view.whileMessageShown = [&h, again] {
      h.window.HotKeyPressed(again);
      h.window.HotKeyPressed(again);
    };
    const int before = h.view.resultWrites;
    h.window.HotKeyPressed(HotKey::ConvertClipboard);
    EXPECT_EQ(h.view.messages, std::vector<std::string>{std::string(kBadFormat)});
    EXPECT_EQ(h.view.resultWrites, before);
    // The keys pressed inside the box must not remember a window: by then the box itself is in
    // front, and giving back that one would leave the user in the wrong place.
    EXPECT_EQ(h.foreground.calls, (std::vector<std::string>{"remember", "give back"}));
    // The next key afterwards is handled as usual.
    h.clipboard.text = "13.04.1999";
    // The guard against a second box has to be lifted when the first one closes; otherwise the hot
    // keys would stay dead from then on.
    h.window.HotKeyPressed(HotKey::ConvertClipboard);
    EXPECT_EQ(h.view.result, kWords13041999);
  }
}

// Keys pressed while a paste waits for its window wait too, and follow in
// their order once the paste is done: the paste's words and the user's
// clipboard are in place before the next key reads anything. A key pressed
// during the wait that found the selection gone is no exception.
TEST(MainWindowHotKeys, KeysPressedDuringAPasteFollowIt) {
  const struct Row {
    const char* name;
    std::vector<HotKey> meanwhile;
    std::vector<std::string> pastes;  // the words of each Replace
    std::string result;               // the result box at the end
    int restores;
  } rows[] = {
      {"the clipboard key",
       {HotKey::ConvertClipboard},
       {std::string(kWords13041999)},
       std::string(kWords07111917),
       0},
      {"the selection key",
       {HotKey::ConvertSelection},
       {std::string(kWords13041999), std::string(kWords13041999)},
       std::string(kWords13041999),
       0},
      {"restore, then the clipboard key",
       {HotKey::Restore, HotKey::ConvertClipboard},
       {std::string(kWords13041999)},
       std::string(kWords07111917),
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    h.window.FormCreate();
    h.Toggle(kAutoPaste);
    h.clipboard.text = "7.11.1917";
    h.capture.selection = "13.04.1999";
    bool handledInside = false;
    h.capture.whilePasting = [&h, &row, &handledInside] {
      const int writes = h.view.resultWrites;
      for (const HotKey key : row.meanwhile) h.window.HotKeyPressed(key);
      handledInside = h.view.resultWrites != writes || h.view.restoreCount != 0;
    };
    h.window.HotKeyPressed(HotKey::ConvertSelection);
    EXPECT_FALSE(handledInside) << "a key was handled inside the paste";
    EXPECT_EQ(h.capture.pastes, row.pastes);
    EXPECT_EQ(h.view.result, row.result);
    EXPECT_EQ(h.view.restoreCount, row.restores);
    EXPECT_TRUE(h.view.messages.empty()) << h.view.messages.front();
    EXPECT_EQ(h.clipboard.text, row.meanwhile.back() == HotKey::ConvertClipboard
                                    ? std::string(kWords07111917)
                                    : std::string("7.11.1917"));
  }
}

// Where only the focused program reads the selection and the clipboard (GNOME
// on Wayland), each converting key brings the window forward, waits for the
// focus and converts what the clipboard holds, whatever was selected; the
// words stay selected in the window and the clipboard keeps the date (the
// desktop would take nothing onto it without the user's own key); why is
// told once after the conversion. Restore brings the window forward the same
// way and converts nothing. A window the
// desktop keeps from the focus reads nothing (what it would read is the
// clipboard of the last time it had the focus): the user is told what to do.
TEST(MainWindowHotKeys, WithoutUnfocusedReadsTheWindowComesForwardForTheClipboard) {
  const struct Row {
    const char* name;
    HotKey key;
    std::string clipboard;
    std::vector<std::string> events;  // the view's Restore and WaitForFocus
    std::string result;
    std::vector<std::string> messages;
    std::vector<std::string> toldOnce;
    bool focusComes = true;
  } rows[] = {
      {"the selection key",
       HotKey::ConvertSelection,
       "13.04.1999",
       {"restore", "wait for focus"},
       std::string(kWords13041999),
       {},
       {"focus first"}},
      {"the clipboard key",
       HotKey::ConvertClipboard,
       "13.04.1999",
       {"restore", "wait for focus"},
       std::string(kWords13041999),
       {},
       {"focus first"}},
      {"a text on the clipboard",
       HotKey::ConvertSelection,
       "ab.04.1999",
       {"restore", "wait for focus"},
       std::string(kTodayWords),
       {"В буфере текст!"},
       {"focus first"}},
      {"restore",
       HotKey::Restore,
       "13.04.1999",
       {"restore", "wait for focus"},
       std::string(kTodayWords),
       {},
       {}},
      {"the focus never comes",
       HotKey::ConvertClipboard,
       "13.04.1999",
       {"restore", "wait for focus"},
       std::string(kTodayWords),
       {"Рабочий стол не дал окну Tesmira фокус, а без него буфер обмена не прочитать. Вставьте "
        "дату в поле окна (Ctrl+V) или нажмите клавиши ещё раз, когда окно Tesmira будет "
        "активно."},
       {"focus first"},
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    h.capture.focusNeeded = "focus first";
    h.view.focusComes = row.focusComes;
    h.window.FormCreate();
    h.capture.selection = "7.11.1917";
    h.clipboard.text = row.clipboard;
    h.window.HotKeyPressed(row.key);
    EXPECT_EQ(h.view.events, row.events);
    EXPECT_EQ(h.capture.calls, 0) << "the selection was read";
    EXPECT_EQ(h.view.result, row.result);
    EXPECT_EQ(h.view.messages, row.messages);
    EXPECT_EQ(h.view.toldOnce, row.toldOnce);
    EXPECT_EQ(h.clipboard.text, row.clipboard);
    EXPECT_EQ(h.view.selectAllCount, row.result == kTodayWords ? 0 : 1);
  }
}

// A text longer than any date (a whole document copied) is refused as text,
// however it begins, and never put in the field; a date with spaces up to
// the bound still converts.
TEST(MainWindowHotKeys, TextLongerThanAnyDateIsRefused) {
  const std::string padded = "13.04.1999" + std::string(kLongestDateText - 10, ' ');
  const std::string document = padded + "и дальше весь договор";
  struct Row {
    const char* name;
    HotKey key;
    bool autoPaste;
    std::string text;
    bool converts;
  };
  const std::vector<Row> rows = {
      {"F11, the bound itself", HotKey::ConvertClipboard, false, padded, true},
      {"F11, a document", HotKey::ConvertClipboard, false, document, false},
      {"F10, a document selected", HotKey::ConvertSelection, false, document, false},
      {"F10 pasting, a document selected", HotKey::ConvertSelection, true, document, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    h.window.FormCreate();
    if (row.autoPaste) h.Toggle(kAutoPaste);
    h.clipboard.text = row.key == HotKey::ConvertClipboard ? row.text : "my text";
    h.capture.selection = row.text;
    h.window.HotKeyPressed(row.key);
    if (row.converts) {
      EXPECT_TRUE(h.view.messages.empty());
      EXPECT_EQ(h.view.result, kWords13041999);
      continue;
    }
    EXPECT_EQ(h.view.messages, std::vector<std::string>{"В буфере текст!"});
    EXPECT_EQ(h.view.input, "5.4.2022") << "the text went into the field";
    EXPECT_EQ(h.view.result, kTodayWords);
    EXPECT_TRUE(h.capture.pastes.empty());
    if (row.autoPaste) {
      EXPECT_EQ(h.clipboard.text, "my text");
    }
  }
}

TEST(MainWindowHotKeys, BusyClipboardGetsTheDefaultReport) {
  Harness h;
  h.window.FormCreate();
  h.clipboard.busy = true;
  h.window.HotKeyPressed(HotKey::ConvertClipboard);
  EXPECT_EQ(h.view.messages, std::vector<std::string>{"Cannot open clipboard"});
  // The read fails before there is a text, so the field must not be cleared or changed.
  EXPECT_EQ(h.view.input, "5.4.2022");
}

// Where only the focused program reads (GNOME on Wayland), «Показать» and a
// second start wait for the focus as the restore key does.
TEST(MainWindowShell, ShowWaitsForTheFocusWhereOnlyTheFocusedProgramReads) {
  Harness h;
  h.capture.focusNeeded = "focus first";
  h.window.FormCreate();
  h.window.PmShowClick();
  EXPECT_EQ(h.view.events, (std::vector<std::string>{"restore", "wait for focus"}));
  EXPECT_TRUE(h.view.toldOnce.empty());
  EXPECT_TRUE(h.view.messages.empty());
}

TEST(MainWindowShell, RestoreCloseAndSelectAll) {
  Harness h;
  h.window.FormCreate();
  h.window.HotKeyPressed(HotKey::Restore);
  h.window.PmShowClick();
  EXPECT_EQ(h.view.restoreCount, 2);
  EXPECT_EQ(h.view.events, (std::vector<std::string>{"restore", "restore"}));  // no focus awaited
  h.window.MemoTextDblClick();
  EXPECT_EQ(h.view.selectAllCount, 1);
  h.window.PmCloseClick();
  EXPECT_EQ(h.view.closeCount, 1);
  EXPECT_EQ(h.storage.writeCount, 0);  // the view's close runs FormClose
}

// A saved place on no monitor: the window opens in the work area, as near as
// it fits.
TEST(MainWindowPlace, KeptInsideTheWorkArea) {
  // The area is given as x, y, width and height. A 400 by 300 window can go at most to x = 0 +
  // 1280 - 400 = 880 and y = 40 + 984 - 300 = 724, which are the limits in the rows below.
  const ScreenRect work{0, 40, 1280, 984};  // a taskbar at the top
  struct Row {
    ScreenRect window;
    ScreenPoint expected;
  };
  // x and y are limited separately: {1000, 900} is too far on both and becomes {880, 724}, while
  // {30000, 10} is pulled left and down. A window larger than the area goes to its top left
  // corner, so the overhang is on the right and at the bottom.
  const Row rows[] = {
      {{100, 200, 400, 300}, {100, 200}},   // inside: stays
      {{-5000, 9000, 400, 300}, {0, 724}},  // far left, far below
      {{30000, 10, 400, 300}, {880, 40}},   // far right, above the area
      {{1000, 900, 400, 300}, {880, 724}},  // partly out: pulled in
      {{-50, -50, 2000, 2000}, {0, 40}},    // larger than the area
  };
  for (const Row& row : rows) {
    EXPECT_EQ(KeptInside(row.window, work), row.expected) << row.window.x << "," << row.window.y;
  }
}

// ---------------------------------------------------------------------------
// Settings file

TEST(MainWindowSettings, CloseWritesEveryKeyFromTheWindow) {
  Harness h;
  h.window.FormCreate();
  h.Toggle(kCapital);
  h.Toggle(kInsertYear);
  h.Toggle(kInsert);
  h.Toggle(kBracketDate);
  h.Toggle(kInsertOne);
  h.Toggle(kDark);
  h.PickEnding(1);
  h.view.position = {30, 40};
  h.window.FormClose();

  Settings expected;
  expected.xPos = 30;
  expected.yPos = 40;
  expected.idEnding = 1;
  expected.options.capital = true;
  expected.options.insertYear = false;
  expected.options.insert = true;
  expected.options.bracketDate = true;
  expected.window.dark = true;
  ASSERT_TRUE(h.storage.file);
  EXPECT_EQ(*h.storage.file, SerializeSettings(expected, std::nullopt));
  EXPECT_TRUE(h.view.messages.empty());
}

TEST(MainWindowSettings, SavedWindowStartsTheSameAndClearsOna) {
  Harness first;
  first.window.FormCreate();
  for (const ControlId box : {kDayNum, kInsertNull, kInsertOne, kStayTop, kClipboard}) {
    first.Toggle(box);
  }
  first.view.position = {-100, 700};
  first.window.FormClose();

  Harness second;
  second.storage.file = first.storage.file;
  second.window.FormCreate();
  std::map<ControlId, bool> expected = first.view.checked;
  expected[kInsertOne] = false;
  EXPECT_EQ(second.view.checked, expected);
  EXPECT_EQ(second.view.position, (ScreenPoint{-100, 700}));
}

TEST(MainWindowSettings, CloseUpdatesAnExistingFileInPlace) {
  Harness h;
  h.storage.file = "; kept\r\n[Options]\r\ndark=1\r\nmine=yes\r\n\r\n[Other]\r\nx=1\r\n";
  h.window.FormCreate();
  h.Toggle(kDark);
  h.view.position = {450, 200};
  h.window.FormClose();
  EXPECT_EQ(
      h.storage.file,
      "; kept\r\n[Options]\r\ndark=0\r\nmine=yes\r\n"
      "xPos=450\r\nyPos=200\r\nidEnding=0\r\ncapital=0\r\ncapitalFirst=0\r\n"
      "dayNum=0\r\nmonthNum=0\r\nyearNum=0\r\nclipboard=1\r\nbracketText=0\r\n"
      "bracketDate=0\r\ninsert=0\r\ninsertYear=1\r\ninsertDot=0\r\ninsertNull=0\r\n"
      "autoStart=0\r\nstayTop=0\r\nhotKeySelection=Ctrl+Alt+Shift+F10\r\n"
      "hotKeyClipboard=Ctrl+Alt+Shift+F11\r\nhotKeyRestore=Ctrl+Alt+Shift+F12\r\nautoPaste=0\r\n"
      "\r\n[Other]\r\nx=1\r\n");
}

// A refused write on closing is shown to the user, and the file keeps its earlier content.
TEST(MainWindowSettings, RefusedWriteIsReported) {
  Harness h;
  h.storage.file = "[Options]\r\ndark=1\r\n";
  h.storage.refuseWrites = true;
  h.window.FormCreate();
  h.window.FormClose();
  EXPECT_EQ(h.view.messages, std::vector<std::string>{"Не могу сохранить настройки!"});
  EXPECT_EQ(h.storage.file, "[Options]\r\ndark=1\r\n");
}

// Changes reach the file about a second after the last one, without closing.
TEST(MainWindowSettings, ChangesAreSavedWhenTheTimerEnds) {
  struct Row {
    const char* name;
    std::function<void(Harness&)> change;
    std::function<bool(const Settings&)> saved;
  };
  const std::vector<Row> rows = {
      {"an output box", [](Harness& h) { h.Toggle(kDayNum); },
       [](const Settings& s) { return s.options.dayNum; }},
      {"the clipboard box", [](Harness& h) { h.Toggle(kClipboard); },
       [](const Settings& s) { return !s.options.clipboard; }},
      {"the theme", [](Harness& h) { h.Toggle(kDark); },
       [](const Settings& s) { return s.window.dark; }},
      {"the ending", [](Harness& h) { h.PickEnding(1); },
       [](const Settings& s) { return s.idEnding == 1; }},
      {"the window's place",
       [](Harness& h) {
         h.view.position = {77, 88};
         h.window.FormMoved();
       },
       [](const Settings& s) { return s.xPos == 77 && s.yPos == 88; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    h.window.FormCreate();
    row.change(h);
    EXPECT_EQ(h.view.saveTimerStarts, 1);
    EXPECT_EQ(h.storage.writeCount, 0);  // not before the timer ends
    h.window.SaveTimerElapsed();
    ASSERT_TRUE(h.storage.file);
    EXPECT_TRUE(row.saved(ParseSettings(*h.storage.file)));
    // Nothing new: the file is not written again.
    h.window.SaveTimerElapsed();
    EXPECT_EQ(h.storage.writeCount, 1);
    EXPECT_TRUE(h.view.messages.empty());
  }
}

TEST(MainWindowSettings, BackgroundSaveFailureIsToldOncePerRun) {
  Harness h;
  h.storage.refuseWrites = true;
  h.window.FormCreate();
  for (int i = 0; i < 3; ++i) {
    h.Toggle(kDayNum);
    h.window.SaveTimerElapsed();
  }
  EXPECT_EQ(h.view.messages, std::vector<std::string>{"Не могу сохранить настройки!"});
  // Closing still reports its own failure.
  h.window.FormClose();
  EXPECT_EQ(h.view.messages.size(), 2u);

  // Whoever ends the session reads no message box.
  Harness ending;
  ending.storage.refuseWrites = true;
  ending.window.FormCreate();
  ending.Toggle(kDayNum);
  ending.window.SessionEnding();
  ending.window.FormClose();  // as a session manager may close the window then
  EXPECT_TRUE(ending.view.messages.empty());
}

TEST(MainWindowSettings, SessionEndSavesAtOnce) {
  Harness h;
  h.window.FormCreate();
  h.Toggle(kYearNum);
  h.PickEnding(1);
  h.window.SessionEnding();
  ASSERT_TRUE(h.storage.file);
  const Settings saved = ParseSettings(*h.storage.file);
  EXPECT_TRUE(saved.options.yearNum);
  EXPECT_EQ(saved.idEnding, 1);
}

TEST(MainWindowSettings, AutoStartClickSetsTheEntryThenSaves) {
  Harness h;
  h.window.FormCreate();
  h.view.position = {450, 200};
  h.Toggle(kAutoStart);
  EXPECT_EQ(h.autoStart.calls, (std::vector<bool>{false, true}));
  EXPECT_TRUE(h.window.settings().window.autoStart);
  ASSERT_TRUE(h.storage.file);
  EXPECT_TRUE(ParseSettings(*h.storage.file).window.autoStart);

  h.Toggle(kAutoStart);
  EXPECT_EQ(h.autoStart.calls, (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(ParseSettings(*h.storage.file).window.autoStart);
  EXPECT_EQ(h.storage.writeCount, 2);
  EXPECT_TRUE(h.view.messages.empty());
}

TEST(MainWindowSettings, AutoStartFailureSkipsTheSave) {
  Harness h;
  h.window.FormCreate();
  h.autoStart.failure = "Failed to set data for 'Tesmira 1.03'";
  h.Toggle(kAutoStart);
  EXPECT_EQ(h.autoStart.calls, (std::vector<bool>{false, true}));
  EXPECT_EQ(h.view.messages, std::vector<std::string>{"Failed to set data for 'Tesmira 1.03'"});
  EXPECT_EQ(h.storage.writeCount, 0);
}

}  // namespace
}  // namespace tesmira::testing
