// Reading a typed date: spaces, separators, the in-place split, the checks
// and their messages, month names, the list input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "engine/cp1251.h"
#include "tests/engine/conversion_support.h"

namespace tesmira {
namespace {

using testing::Convert;

constexpr std::string_view k1999 = "тринадцатое апреля тысяча девятьсот девяносто девятого";
const std::string kRange = "Год должен быть от 1900 до 2099!";

struct ReadCase {
  std::string_view typed;
  std::string expected;  // result, messages joined by " | ", or "failure: ..."
};

const ReadCase kReadTable[] = {
    // Separators, each alone.
    {"13.04.1999", std::string(k1999)},
    {"13,04,1999", std::string(k1999)},
    {"13|04|1999", std::string(k1999)},
    {"13/04/1999", std::string(k1999)},
    {"13\\04\\1999", std::string(k1999)},
    {"13 04 1999", std::string(k1999)},
    // Runs of a separator give no empty pieces; neither do the ends.
    {"13..04...1999", std::string(k1999)},
    {"/13/04/1999/", std::string(k1999)},
    // Spaces: collapsed, the last one dropped, a leading one kept.
    {"13     04  1999", std::string(k1999)},
    {"13.04.1999 ", std::string(k1999)},
    {"13.04.1999  ", std::string(k1999)},
    // Read as documents write them (document_date_test.cpp).
    {" 13.04.1999", std::string(k1999)},
    {"", "Неправильный формат даты!"},
    {"      ", "Неправильный формат даты!"},
    // Two separators: the second splits only the first piece of the first.
    {"13. 04. 1999", "Неправильный формат даты!"},
    {"1 2.3", "Неправильный месяц! | " + kRange},
    {"13  .04.1999", "Неправильный месяц! | " + kRange},
    // Bare years: four characters, not three pieces.
    {"1999", "тысяча девятьсот девяносто девятого"},
    {"2000", "двухтысячного"},
    {"199", "Неправильный формат даты!"},
    {"1.99", kRange},
    {"0000", "Год должен быть больше 0! | " + kRange},
    {"abcd", "failure: 'abcd' is not a valid integer value"},
    {"abc", "Неправильный формат даты!"},
    // Checks, all of them, in order, in one report.
    {"32.13.1899", "День должен быть от 1 до 31! | Месяц должен быть от 1 до 12! | " + kRange},
    {"0.0.1999", "День должен быть от 1 до 31! | Месяц должен быть от 1 до 12!"},
    {"13.04.0", "Год должен быть больше 0! | " + kRange},
    {"13.04.-5", "Год должен быть больше 0! | " + kRange},
    {"13.04.2099", "тринадцатое апреля две тысячи девяносто девятого"},
    {"13.04.2100", kRange},
    {"13.04.1900", "тринадцатое апреля тысяча девятисотого"},
    {"13.04.1899", kRange},
    {"12.05.2021 года", "двенадцатое мая две тысячи двадцать первого"},
    // Integers: hexadecimal, signs, spaces inside a piece, the 32-bit range.
    {"$D.$4.$7CF", std::string(k1999)},
    {"0xD.x4.0X7CF", std::string(k1999)},
    {"+13.+4.+1999", std::string(k1999)},
    {"ab.04.1999", "failure: 'ab' is not a valid integer value"},
    {"13.04.19x9", "failure: '19x9' is not a valid integer value"},
    {"13.4.2147483648", "failure: '2147483648' is not a valid integer value"},
    {"13.4.2147483647", kRange},
    {"13.4.-2147483648", "Год должен быть больше 0! | " + kRange},
    {"-$1.4.1999", "failure: '-$1' is not a valid integer value"},
    // Month names, whole or in part, any case.
    {"13.апреля.1999", std::string(k1999)},
    {"13 АПР 1999", std::string(k1999)},
    {"13-апр-1999", "Неправильный формат даты!"},
    {"1 мая 1999", "первое мая тысяча девятьсот девяносто девятого"},
    {"1.бря.1999", "первое декабря тысяча девятьсот девяносто девятого"},
    {"1.январь.1999", "Неправильный месяц!"},
    {"1.май.1999", "Неправильный месяц!"},
    {"13.бя.1999", "failure: 'бя' is not a valid integer value"},
    {"13.004.1999", "Неправильный месяц!"},
    // Characters outside the code page become '?'.
    {"13.04.1999\xF0\x9F\x98\x80", "failure: '1999?' is not a valid integer value"},
    {"13.04.19\xFF"
     "99",
     "failure: '19?99' is not a valid integer value"},
};

TEST(Reading, TypedTexts) {
  for (const ReadCase& c : kReadTable) {
    EXPECT_EQ(Convert(c.typed), c.expected) << "typed: «" << c.typed << "»";
  }
}

// A day the month does not have: months of 30 days, February in leap and
// common years (every fourth year, of the centuries only every fourth), the
// last days that do exist, and where the message stands among the others.
const ReadCase kDayOfMonthTable[] = {
    {"31.04.1999", "День должен быть от 1 до 30!"},
    {"31.06.1999", "День должен быть от 1 до 30!"},
    {"31.09.1999", "День должен быть от 1 до 30!"},
    {"31.11.1999", "День должен быть от 1 до 30!"},
    {"30.04.1999", "тридцатое апреля тысяча девятьсот девяносто девятого"},
    {"31.01.1999", "тридцать первое января тысяча девятьсот девяносто девятого"},
    {"31.12.2099", "тридцать первое декабря две тысячи девяносто девятого"},
    {"30.02.2000", "День должен быть от 1 до 29!"},
    {"29.02.2000", "двадцать девятое февраля двухтысячного"},
    {"29.02.2004", "двадцать девятое февраля две тысячи четвертого"},
    {"29.02.1900", "День должен быть от 1 до 28!"},
    {"29.02.2001", "День должен быть от 1 до 28!"},
    {"31.2.1999", "День должен быть от 1 до 28!"},
    {"28.02.2001", "двадцать восьмое февраля две тысячи первого"},
    // Month names and other spellings of the numbers count the same.
    {"31 апр 1999", "День должен быть от 1 до 30!"},
    {"29.февраля.2001", "День должен быть от 1 до 28!"},
    {"29 ФЕВ 2000", "двадцать девятое февраля двухтысячного"},
    {"$1F.$B.$7CF", "День должен быть от 1 до 30!"},
    // With the year messages, before them; the leap rule takes any year.
    {"31.04.2100", "День должен быть от 1 до 30! | " + kRange},
    {"29.02.1800", "День должен быть от 1 до 28! | " + kRange},
    {"29.02.1600", kRange},
    {"29.02.-1", "День должен быть от 1 до 28! | Год должен быть больше 0! | " + kRange},
    // A day or month out of its range gives only its own message.
    {"32.02.1999", "День должен быть от 1 до 31!"},
    {"31.13.1999", "Месяц должен быть от 1 до 12!"},
    {"31.0.1999", "Месяц должен быть от 1 до 12!"},
    {"31.январь.1999", "Неправильный месяц!"},
    // The pieces are read in order; the first that is no integer fails.
    {"31.04.19x9", "failure: '19x9' is not a valid integer value"},
    {"31.ab.1999", "failure: 'ab' is not a valid integer value"},
};

TEST(Reading, DayMustExistInItsMonth) {
  for (const ReadCase& c : kDayOfMonthTable) {
    EXPECT_EQ(Convert(c.typed), c.expected) << "typed: «" << c.typed << "»";
  }
  EXPECT_EQ(messages::DayOfMonth(30), "День должен быть от 1 до 30!");
}

TEST(Reading, DayPastItsMonthSettlesNothing) {
  ConversionState s = testing::TypedState();
  ASSERT_EQ(ConvertDate(s, {.text = "13.04.1999"}).outcome, Outcome::Converted);
  const ConversionResult r = ConvertDate(s, {.text = "31.04.1999"});
  EXPECT_EQ(r.outcome, Outcome::Rejected);
  EXPECT_EQ(r.MessageBoxText(), "День должен быть от 1 до 30!\r\n");
  EXPECT_EQ(s.resultText, k1999);
  EXPECT_EQ(s.day, 13);
}

// The lists and a bare year (which keeps the day and month before it) can
// name a day the typed text never did: 31 picked with February in the month
// list, or 1999 after 29.2.2000. Each is refused like a typed one.
TEST(Reading, NoSourceSettlesADayPastItsMonth) {
  struct Row {
    std::string_view before;  // converted first, from the text field
    std::string_view typed;
    std::array<std::string_view, 3> pickers;  // empty: the text field is the source
    std::string expected;
  };
  const std::string kFebruary2000 = "двадцать девятое февраля двухтысячного";
  const Row rows[] = {
      // The lists: the text passes, the lists' date does not.
      {"13.04.1999", "31.1.2001", {"31", "02", "2001"}, "День должен быть от 1 до 28!"},
      {"13.04.1999", "31.1.2001", {"29", "02", "1900"}, "День должен быть от 1 до 28!"},
      {"13.04.1999", "31.1.2001", {"31", "04", "1999"}, "День должен быть от 1 до 30!"},
      {"13.04.1999", "31.1.2001", {"29", "02", "2000"}, kFebruary2000},
      {"13.04.1999", "31.1.2001", {"31", "12", "2099"},
       "тридцать первое декабря две тысячи девяносто девятого"},
      // A bare year measures the day and month it keeps.
      {"29.2.2000", "1999", {}, "День должен быть от 1 до 28!"},
      {"29.2.2000", "1900", {}, "День должен быть от 1 до 28!"},
      {"29.2.2000", "2004", {}, "две тысячи четвертого"},
      {"31.12.2000", "2001", {}, "две тысячи первого"},
  };
  for (const Row& row : rows) {
    ConversionState s = testing::TypedState();
    ASSERT_EQ(ConvertDate(s, {.text = row.before}).outcome, Outcome::Converted) << row.before;
    const ConversionState before = s;
    ConversionInput input{.text = row.typed};
    if (!row.pickers[0].empty()) {
      s.inputSource = InputSource::Pickers;
      input.pickers = row.pickers;
    }
    const ConversionResult r = ConvertDate(s, input);
    const std::string got = r.outcome == Outcome::Converted ? std::string(r.text)
                                                            : r.MessageBoxText();
    const bool refused = row.expected.starts_with("День");
    EXPECT_EQ(got, refused ? row.expected + "\r\n" : row.expected)
        << row.before << " then " << row.typed << " " << row.pickers[0] << "." << row.pickers[1]
        << "." << row.pickers[2];
    if (refused) {
      EXPECT_FALSE(r.toClipboard);
      EXPECT_EQ(s.resultText, before.resultText);
      EXPECT_EQ(std::tie(s.day, s.month, s.year), std::tie(before.day, before.month, before.year))
          << row.typed;
    }
  }
}

TEST(Reading, SpaceRunsCollapseInFourPasses) {
  struct {
    int run;
    std::size_t spacesLeft;
  } const rows[] = {{1, 1}, {2, 1}, {5, 1}, {6, 1}, {37, 1}, {38, 1}, {39, 2}, {40, 1}};
  for (const auto& row : rows) {
    ConversionState s = testing::TypedState();
    const std::string typed =
        "13" + std::string(static_cast<std::size_t>(row.run), ' ') + "04 1999";
    (void)ConvertDate(s, {.text = typed});
    // The space split has turned separators into terminators; count them.
    EXPECT_EQ(s.sourceText.size(), 2 + row.spacesLeft + 7) << row.run << " spaces";
  }
}

TEST(Reading, SeparatorOfTheNumericDate) {
  struct {
    std::string_view typed;
    std::string_view separator;
  } const rows[] = {
      {"13.04.1999", "."}, {"13 04 1999", "."},    {"13,04,1999", ","}, {"13|04|1999", "|"},
      {"13/04/1999", "/"}, {"13\\04\\1999", "\\"}, {"13 04/1999", "/"},
  };
  for (const auto& row : rows) {
    ConversionState s = testing::TypedState();
    (void)ConvertDate(s, {.text = row.typed});
    EXPECT_EQ(s.separator, row.separator) << row.typed;
  }
}

TEST(Reading, ReportIsOneMessageBoxWithLineEnds) {
  ConversionState s = testing::TypedState();
  ASSERT_EQ(ConvertDate(s, {.text = "13.04.1999"}).outcome, Outcome::Converted);
  const ConversionResult r = ConvertDate(s, {.text = "32.13.1899"});
  EXPECT_EQ(r.outcome, Outcome::Rejected);
  EXPECT_TRUE(std::ranges::equal(
      r.messages, std::vector<std::string>{"День должен быть от 1 до 31!",
                                           "Месяц должен быть от 1 до 12!", kRange}));
  EXPECT_EQ(r.MessageBoxText(),
            "День должен быть от 1 до 31!\r\nМесяц должен быть от 1 до 12!\r\n" + kRange + "\r\n");
  // Nothing else changed.
  EXPECT_TRUE(r.text.empty());
  EXPECT_FALSE(r.toClipboard);
  EXPECT_EQ(s.resultText, k1999);
  EXPECT_EQ(s.day, 13);
  EXPECT_EQ(s.dayWords, "тринадцатое");
}

TEST(Reading, ConversionFailureShowsAndDeliversNothing) {
  ConversionState s = testing::TypedState();
  OptionSet clipboard;
  clipboard.clipboard = true;
  ASSERT_EQ(ConvertDate(s, {.text = "13.04.1999", .options = clipboard}).outcome,
            Outcome::Converted);
  // The month check would fail too, but never runs.
  const ConversionResult r = ConvertDate(s, {.text = "ab.77.1999", .options = clipboard});
  EXPECT_EQ(r.outcome, Outcome::NotAnInteger);
  EXPECT_EQ(r.failure, "'ab' is not a valid integer value");
  EXPECT_TRUE(r.messages.empty());
  EXPECT_TRUE(r.MessageBoxText().empty());
  EXPECT_FALSE(r.toClipboard);
  EXPECT_TRUE(r.text.empty());
  EXPECT_EQ(s.resultText, k1999);
  EXPECT_EQ(s.day, 13);
}

TEST(Reading, ListsGiveTheDateOnceTheTextPasses) {
  ConversionState s;  // lists selected
  ConversionInput input{.text = "13.04.1999", .pickers = {"05", "03", "2022"}};
  // The text is checked, then the lists are read.
  ConversionResult r = ConvertDate(s, input);
  ASSERT_EQ(r.outcome, Outcome::Converted);
  EXPECT_EQ(r.text, "пятое марта две тысячи двадцать второго");

  input.text = "32.04.1999";  // the text still decides whether anything happens
  EXPECT_EQ(ConvertDate(s, input).outcome, Outcome::Rejected);

  input.text = "13.04.1999";
  input.pickers[2] = "twenty";
  r = ConvertDate(s, input);
  EXPECT_EQ(r.outcome, Outcome::NotAnInteger);
  EXPECT_EQ(r.failure, "'twenty' is not a valid integer value");
  EXPECT_EQ(s.resultText, "пятое марта две тысячи двадцать второго");
}

TEST(SplitOnSeparator, WritesTerminatorsInPlace) {
  std::string buffer = "..13..04.1999.";
  PieceList parts;
  SplitOnSeparator(parts, buffer.data(), '.');
  EXPECT_TRUE(parts == (std::vector<std::string_view>{"13", "04", "1999"}));
  EXPECT_EQ(buffer, std::string("..13\0.04\0"
                                "1999\0",
                                14));

  parts.clear();
  std::string none = "1999";
  SplitOnSeparator(parts, none.data(), '.');
  EXPECT_TRUE(parts == (std::vector<std::string_view>{"1999"}));
  parts.clear();
  std::string empty = "...";
  SplitOnSeparator(parts, empty.data(), '.');
  EXPECT_TRUE(parts.empty());
}

TEST(MonthFromName, WholeNamesPartsAndCase) {
  struct {
    std::string_view name;
    month_t month;
  } const rows[] = {
      {"января", 1}, {"февраля", 2}, {"мар", 3}, {"АПРЕЛЯ", 4},   {"МАЯ", 5},
      {"июн", 6},    {"июл", 7},     {"авг", 8}, {"сен", 9},      {"окт", 10},
      {"ноя", 11},   {"дек", 12},    {"аря", 1},  // январЯ: only January ends so
      {"бря", 12},                                // September to December: the last wins
      {"ля", 7},                                  // февраля, апреля, июля: July
      {"январь", 0}, {"may", 0},     {"", 0},    {"декабряя", 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(MonthFromName(Utf8ToCp1251(row.name)), row.month) << row.name;
  }
}

}  // namespace
}  // namespace tesmira
