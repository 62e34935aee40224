// Dates spelled in words: every day in both endings, every month, every shape
// of year, and every date of the accepted range, against the words written
// out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/engine/conversion_support.h"

namespace tesmira {
namespace {

using testing::Convert;

// One day of the month with its expected words in both endings, written out in full so that no
// expected text comes from the engine. The day tests walk these rows instead of counting, so a day
// left out of the table would go untested; the totals at the end of the range test would then no
// longer match.
struct DayRow {
  int day;
  std::string_view neuter;    // ending "- ое"
  std::string_view genitive;  // ending "- ого"
};

// 1..20 and 30 are ordinals of their own; 21..29 and 31 put the cardinal
// tens before the ordinal of the units.
constexpr DayRow kDays[] = {
    {1, "первое", "первого"},
    {2, "второе", "второго"},
    {3, "третье", "третьего"},
    {4, "четвертое", "четвертого"},
    {5, "пятое", "пятого"},
    {6, "шестое", "шестого"},
    {7, "седьмое", "седьмого"},
    {8, "восьмое", "восьмого"},
    {9, "девятое", "девятого"},
    {10, "десятое", "десятого"},
    {11, "одиннадцатое", "одиннадцатого"},
    {12, "двенадцатое", "двенадцатого"},
    {13, "тринадцатое", "тринадцатого"},
    {14, "четырнадцатое", "четырнадцатого"},
    {15, "пятнадцатое", "пятнадцатого"},
    {16, "шестнадцатое", "шестнадцатого"},
    {17, "семнадцатое", "семнадцатого"},
    {18, "восемнадцатое", "восемнадцатого"},
    {19, "девятнадцатое", "девятнадцатого"},
    {20, "двадцатое", "двадцатого"},
    {21, "двадцать первое", "двадцать первого"},
    {22, "двадцать второе", "двадцать второго"},
    {23, "двадцать третье", "двадцать третьего"},
    {24, "двадцать четвертое", "двадцать четвертого"},
    {25, "двадцать пятое", "двадцать пятого"},
    {26, "двадцать шестое", "двадцать шестого"},
    {27, "двадцать седьмое", "двадцать седьмого"},
    {28, "двадцать восьмое", "двадцать восьмого"},
    {29, "двадцать девятое", "двадцать девятого"},
    {30, "тридцатое", "тридцатого"},
    {31, "тридцать первое", "тридцать первого"},
};

// Indexed by the month number itself, so slot 0 is an empty filler and 12 is the last valid index.
// The names are genitive, the form that follows a day: "пятое мая".
constexpr std::string_view kMonths[13] = {
    "",     "января",  "февраля",  "марта",   "апреля", "мая",     "июня",
    "июля", "августа", "сентября", "октября", "ноября", "декабря",
};

// A year with its words, always a genitive ordinal whichever ending the day takes. The rows are
// both test cases and the parts from which YearWords builds the years that have no row.
struct YearRow {
  int year;
  std::string_view words;
};

// Every word a year of the range can end in: the units, the teens, the round
// tens, the tens with units, the round century, 2000, and the 2000s.
constexpr YearRow kYears[] = {
    {1900, "тысяча девятисотого"},
    {1901, "тысяча девятьсот первого"},
    {1902, "тысяча девятьсот второго"},
    {1903, "тысяча девятьсот третьего"},
    {1904, "тысяча девятьсот четвертого"},
    {1905, "тысяча девятьсот пятого"},
    {1906, "тысяча девятьсот шестого"},
    {1907, "тысяча девятьсот седьмого"},
    {1908, "тысяча девятьсот восьмого"},
    {1909, "тысяча девятьсот девятого"},
    {1910, "тысяча девятьсот десятого"},
    {1911, "тысяча девятьсот одиннадцатого"},
    {1912, "тысяча девятьсот двенадцатого"},
    {1913, "тысяча девятьсот тринадцатого"},
    {1914, "тысяча девятьсот четырнадцатого"},
    {1915, "тысяча девятьсот пятнадцатого"},
    {1916, "тысяча девятьсот шестнадцатого"},
    {1917, "тысяча девятьсот семнадцатого"},
    {1918, "тысяча девятьсот восемнадцатого"},
    {1919, "тысяча девятьсот девятнадцатого"},
    {1920, "тысяча девятьсот двадцатого"},
    {1930, "тысяча девятьсот тридцатого"},
    {1940, "тысяча девятьсот сорокового"},
    {1950, "тысяча девятьсот пятидесятого"},
    {1960, "тысяча девятьсот шестидесятого"},
    {1970, "тысяча девятьсот семидесятого"},
    {1980, "тысяча девятьсот восьмидесятого"},
    {1990, "тысяча девятьсот девяностого"},
    {1921, "тысяча девятьсот двадцать первого"},
    {1932, "тысяча девятьсот тридцать второго"},
    {1943, "тысяча девятьсот сорок третьего"},
    {1954, "тысяча девятьсот пятьдесят четвертого"},
    {1965, "тысяча девятьсот шестьдесят пятого"},
    {1976, "тысяча девятьсот семьдесят шестого"},
    {1987, "тысяча девятьсот восемьдесят седьмого"},
    {1999, "тысяча девятьсот девяносто девятого"},
    {2000, "двухтысячного"},
    {2001, "две тысячи первого"},
    {2010, "две тысячи десятого"},
    {2011, "две тысячи одиннадцатого"},
    {2019, "две тысячи девятнадцатого"},
    {2020, "две тысячи двадцатого"},
    {2022, "две тысячи двадцать второго"},
    {2063, "две тысячи шестьдесят третьего"},
    {2080, "две тысячи восьмидесятого"},
    {2099, "две тысячи девяносто девятого"},
};

TEST(Wording, EveryDayInBothEndings) {
  // January has 31 days.
  for (const DayRow& row : kDays) {
    const std::string typed = std::to_string(row.day) + ".1.2001";
    // The same tail serves both checks because the ending changes only the day's ordinal. For 21
    // the results start with "двадцать первое" and "двадцать первого", and everything after that
    // is equal.
    const std::string rest = " января две тысячи первого";
    EXPECT_EQ(Convert(typed, {}, Ending::Neuter), std::string(row.neuter) + rest) << typed;
    EXPECT_EQ(Convert(typed, {}, Ending::Genitive), std::string(row.genitive) + rest) << typed;
  }
}

TEST(Wording, EveryMonthInTheGenitive) {
  for (int month = 1; month <= 12; ++month) {
    // Day 5 exists in every month, so no month is refused for its length. The month is typed
    // without a leading zero, as in "5.4.1999".
    const std::string typed = "5." + std::to_string(month) + ".1999";
    EXPECT_EQ(Convert(typed),
              "пятое " + std::string(kMonths[month]) + " тысяча девятьсот девяносто девятого")
        << typed;
  }
}

// Each year as the end of a full date, alone, and with " года".
TEST(Wording, YearsOfEveryShape) {
  // With this option on, " года" must follow the year words both in a full date and after a bare
  // year.
  OptionSet goda;
  goda.insertYear = true;
  for (const YearRow& row : kYears) {
    const std::string year = std::to_string(row.year);
    EXPECT_EQ(Convert("1.1." + year), "первое января " + std::string(row.words)) << year;
    // 31 December exists in leap and common years alike, so one day fits every row. The genitive
    // reaches only the last word of the day, "тридцать первого", and the year words stay as they
    // were with the neuter above.
    EXPECT_EQ(Convert("31.12." + year, {}, Ending::Genitive),
              "тридцать первого декабря " + std::string(row.words))
        << year;
    // Four characters without a separator are read as a year alone, so the result has no day or
    // month words in front.
    EXPECT_EQ(Convert(year), row.words) << year;
    EXPECT_EQ(Convert("1.1." + year, goda), "первое января " + std::string(row.words) + " года")
        << year;
    EXPECT_EQ(Convert(year, goda), std::string(row.words) + " года") << year;
  }
}

struct WordingCase {
  std::string_view typed;
  std::string_view neuter;    // ending "- ое"
  std::string_view genitive;  // ending "- ого"
};

// Whole phrases, not joined from the tables above, so word order and spacing are checked against
// text written by hand. Within a row the two columns differ only in the last word of the day. All
// twelve months occur, and days and months are typed both with and without a leading zero.
const WordingCase kWordingTable[] = {
    {"1.1.2001", "первое января две тысячи первого", "первого января две тысячи первого"},
    {"3.3.1903", "третье марта тысяча девятьсот третьего",
     "третьего марта тысяча девятьсот третьего"},
    {"4.5.1904", "четвертое мая тысяча девятьсот четвертого",
     "четвертого мая тысяча девятьсот четвертого"},
    {"13.04.1999", "тринадцатое апреля тысяча девятьсот девяносто девятого",
     "тринадцатого апреля тысяча девятьсот девяносто девятого"},
    {"20.2.1920", "двадцатое февраля тысяча девятьсот двадцатого",
     "двадцатого февраля тысяча девятьсот двадцатого"},
    {"21.06.2000", "двадцать первое июня двухтысячного", "двадцать первого июня двухтысячного"},
    {"29.7.1977", "двадцать девятое июля тысяча девятьсот семьдесят седьмого",
     "двадцать девятого июля тысяча девятьсот семьдесят седьмого"},
    {"30.11.1900", "тридцатое ноября тысяча девятисотого", "тридцатого ноября тысяча девятисотого"},
    {"31.12.2010", "тридцать первое декабря две тысячи десятого",
     "тридцать первого декабря две тысячи десятого"},
    {"8.8.1988", "восьмое августа тысяча девятьсот восемьдесят восьмого",
     "восьмого августа тысяча девятьсот восемьдесят восьмого"},
    {"9.9.1909", "девятое сентября тысяча девятьсот девятого",
     "девятого сентября тысяча девятьсот девятого"},
    {"10.10.1910", "десятое октября тысяча девятьсот десятого",
     "десятого октября тысяча девятьсот десятого"},
    {"2.2.1915", "второе февраля тысяча девятьсот пятнадцатого",
     "второго февраля тысяча девятьсот пятнадцатого"},
    {"5.6.1940", "пятое июня тысяча девятьсот сорокового",
     "пятого июня тысяча девятьсот сорокового"},
    {"6.6.1950", "шестое июня тысяча девятьсот пятидесятого",
     "шестого июня тысяча девятьсот пятидесятого"},
    {"7.7.1990", "седьмое июля тысяча девятьсот девяностого",
     "седьмого июля тысяча девятьсот девяностого"},
    {"11.11.1911", "одиннадцатое ноября тысяча девятьсот одиннадцатого",
     "одиннадцатого ноября тысяча девятьсот одиннадцатого"},
    {"12.12.2022", "двенадцатое декабря две тысячи двадцать второго",
     "двенадцатого декабря две тысячи двадцать второго"},
    {"19.1.2019", "девятнадцатое января две тысячи девятнадцатого",
     "девятнадцатого января две тысячи девятнадцатого"},
    {"28.2.2080", "двадцать восьмое февраля две тысячи восьмидесятого",
     "двадцать восьмого февраля две тысячи восьмидесятого"},
    {"1.1.2099", "первое января две тысячи девяносто девятого",
     "первого января две тысячи девяносто девятого"},
    {"3.1.2063", "третье января две тысячи шестьдесят третьего",
     "третьего января две тысячи шестьдесят третьего"},
};

TEST(Wording, WholeDatesInBothEndings) {
  for (const WordingCase& c : kWordingTable) {
    EXPECT_EQ(Convert(c.typed, {}, Ending::Neuter), c.neuter) << c.typed;
    EXPECT_EQ(Convert(c.typed, {}, Ending::Genitive), c.genitive) << c.typed;
  }
}

TEST(Wording, StrayEndingCountsAsNeuter) {
  // Numbers cast to Ending to stand for a value outside the two endings. Day 30 shows which way
  // the engine went, since it is "тридцатое" in the neuter and "тридцатого" in the genitive.
  for (int stray : {2, -1, 7}) {
    EXPECT_EQ(Convert("30.4.1999", {}, static_cast<Ending>(stray)),
              "тридцатое апреля тысяча девятьсот девяносто девятого")
        << stray;
  }
}

TEST(Wording, BareYearChangesOnlyTheYearWords) {
  ConversionState s = testing::TypedState();
  // The full date has to succeed first: it puts into the state the day and month that the bare
  // year must leave alone. Both conversions therefore share one state.
  ASSERT_EQ(ConvertDate(s, {.text = "13.04.1999"}).outcome, Outcome::Converted);
  const ConversionResult r = ConvertDate(s, {.text = "2005"});
  ASSERT_EQ(r.outcome, Outcome::Converted);
  // The result holds the year words only, although the state still has the words for 13 April.
  EXPECT_EQ(r.text, "две тысячи пятого");
  EXPECT_EQ(s.dayWords, "тринадцатое");
  EXPECT_EQ(s.monthWords, "апреля");
  EXPECT_EQ(s.day, 13);
  EXPECT_EQ(s.month, 4);
  EXPECT_EQ(s.year, 2005);
}

// The words of a year of the range from the rows above: its last two digits
// are the ending of a 19xx row, or the cardinal tens before the units' one.
std::string YearWords(int year) {
  // Finds the row of a year, or the end of the table if there is none. The search is linear
  // because the rows are not in year order: 1990 stands before 1921.
  const auto row = [](int y) { return std::ranges::find(kYears, y, &YearRow::year); };
  // An exact row has to win before anything is composed. 1900 and 2000 depend on it, since "тысяча
  // девятисотого" and "двухтысячного" are single ordinals that no prefix plus ending can give.
  if (row(year) != std::end(kYears)) return std::string(row(year)->words);
  constexpr std::string_view kTens[10] = {
      "",          "",           "двадцать",  "тридцать",    "сорок",
      "пятьдесят", "шестьдесят", "семьдесят", "восемьдесят", "девяносто",
  };
  constexpr std::string_view k1900s = "тысяча девятьсот ";
  const int rest = year % 100;
  // Cuts the common prefix off a 19xx row: 1905 gives "пятого". It needs a row for 1900 + last
  // that begins with that prefix, so last must not be 0. That holds here, because years ending in
  // 00 have returned already.
  const auto ending = [&](int last) {
    return std::string(row(1900 + last)->words.substr(k1900s.size()));
  };
  // 2005 takes "пятого" straight from the 1905 row. 1957 has no row, so it joins kTens[5] and the
  // ending of 1907 into "пятьдесят седьмого". Rows 1901 to 1920 and the round tens up to 1990 must
  // stay in the table: without them this branch would look up a missing row or an empty kTens
  // slot.
  const std::string last = row(1900 + rest) != std::end(kYears)
                               ? ending(rest)
                               : std::string(kTens[rest / 10]) + " " + ending(rest % 10);
  return (year < 2000 ? std::string(k1900s) : std::string("две тысячи ")) + last;
}

// Every date of the accepted range, in both endings (they take turns by
// year), spells as its day, month and year words, with no digit anywhere,
// and leaves those words in the state. A day past the end of its month (by
// the standard library's calendar) is refused with the month's length.
TEST(Wording, EveryDateOfTheAcceptedRangeSpells) {
  // One state serves the whole range, so each date is converted over what the date before it left.
  // Words that were not rewritten would show up in the checks below.
  ConversionState s = testing::TypedState();
  int converted = 0, refused = 0;
  for (int y = 1900; y <= 2099; ++y) {
    // Even years take the neuter and odd years the genitive. Leap years are all even, so 29
    // February is spelled only in the neuter here.
    s.ending = y % 2 == 0 ? Ending::Neuter : Ending::Genitive;
    const std::string year = YearWords(y);
    // Checks the helper above before its words are used as the expected text for a whole year of
    // dates.
    ASSERT_TRUE(year.ends_with("го")) << y;  // the year is always a genitive ordinal
    for (int month = 1; month <= 12; ++month) {
      const std::chrono::year_month_day_last last{
          std::chrono::year{y},
          std::chrono::month_day_last{std::chrono::month{static_cast<unsigned>(month)}}};
      // chrono's day converts explicitly to unsigned only, hence the two casts.
      const int length = static_cast<int>(static_cast<unsigned>(last.day()));
      // All 31 rows are tried in every month, so the refusals come from the same loop: February
      // 2001 converts 28 days and refuses 29, 30 and 31.
      for (const DayRow& row : kDays) {
        const std::string typed =
            std::to_string(row.day) + "." + std::to_string(month) + "." + std::to_string(y);
        const ConversionResult r = ConvertDate(s, {.text = typed});
        if (row.day > length) {
          ASSERT_EQ(r.outcome, Outcome::Rejected) << typed;
          // Exactly one message is expected, since the month and year are in range: "30.2.2001"
          // gives just "День должен быть от 1 до 28!".
          ASSERT_TRUE(std::ranges::equal(r.messages, std::vector{messages::DayOfMonth(length)}))
              << typed;
          ++refused;
          // A refused date has no text, and the state still holds the date before it, so the
          // checks below do not apply.
          continue;
        }
        const std::string_view day = s.ending == Ending::Neuter ? row.neuter : row.genitive;
        ASSERT_EQ(r.outcome, Outcome::Converted) << typed;
        ASSERT_EQ(r.text, std::string(day) + " " + std::string(kMonths[month]) + " " + year)
            << typed;
        // After the equality above, this can fail only if a digit has slipped into the expected
        // words themselves.
        ASSERT_EQ(r.text.find_first_of("0123456789"), std::string_view::npos) << typed;
        ASSERT_EQ(s.dayWords, day) << typed;
        ASSERT_EQ(s.monthWords, kMonths[month]) << typed;
        ASSERT_EQ(s.yearWords, year) << typed;
        ++converted;
      }
    }
  }
  // Shows that the loops covered the whole range. The leap years run from 1904 to 2096, which
  // makes 49: 1900 is a common year and 2000 is not.
  EXPECT_EQ(converted, 73049);  // 200 years of 365 days and 49 leap days
  // 74400 tries less 73049 dates leaves 1351 refusals: 7 in each of the 151 common years (three in
  // February, one in each 30-day month) and 6 in each of the 49 leap years.
  EXPECT_EQ(refused, 200 * 12 * 31 - 73049);
}

}  // namespace
}  // namespace tesmira
