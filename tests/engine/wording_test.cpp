// Dates spelled in words: every shape of day, month and year.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/date_speller.h"
#include "tests/engine/conversion_support.h"

namespace tesmira {
namespace {

using testing::Convert;

struct WordingCase {
  std::string_view typed;
  std::string_view neuter;    // ending "- ое"
  std::string_view genitive;  // ending "- ого"
};

const WordingCase kWordingTable[] = {
    // Days 1..20 come straight from the ordinal lists.
    {"1.1.2001", "первое января две тысячи первого", "первого января две тысячи первого"},
    {"3.3.1903", "третье марта тысяча девятьсот третьего",
     "третьего марта тысяча девятьсот третьего"},
    {"4.5.1904", "четвертое мая тысяча девятьсот четвертого",
     "четвертого мая тысяча девятьсот четвертого"},
    {"13.04.1999", "тринадцатое апреля тысяча девятьсот девяносто девятого",
     "тринадцатого апреля тысяча девятьсот девяносто девятого"},
    {"20.2.1920", "двадцатое февраля тысяча девятьсот двадцатого",
     "двадцатого февраля тысяча девятьсот двадцатого"},
    // 21..29 and 31 put the cardinal tens before the ordinal; 30 has its own.
    {"21.06.2000", "двадцать первое июня двухтысячного", "двадцать первого июня двухтысячного"},
    {"29.7.1977", "двадцать девятое июля тысяча девятьсот семьдесят седьмого",
     "двадцать девятого июля тысяча девятьсот семьдесят седьмого"},
    {"30.11.1900", "тридцатое ноября тысяча девятисотого", "тридцатого ноября тысяча девятисотого"},
    {"31.12.2010", "тридцать первое декабря две тысячи десятого",
     "тридцать первого декабря две тысячи десятого"},
    // Every month.
    {"8.8.1988", "восьмое августа тысяча девятьсот восемьдесят восьмого",
     "восьмого августа тысяча девятьсот восемьдесят восьмого"},
    {"9.9.1909", "девятое сентября тысяча девятьсот девятого",
     "девятого сентября тысяча девятьсот девятого"},
    {"10.10.1910", "десятое октября тысяча девятьсот десятого",
     "десятого октября тысяча девятьсот десятого"},
    // Years: teens, round tens, tens with units, the year 2000, 20xx.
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

TEST(Wording, DaysMonthsAndYearsInBothEndings) {
  for (const WordingCase& c : kWordingTable) {
    EXPECT_EQ(Convert(c.typed, {}, Ending::Neuter), c.neuter) << c.typed;
    EXPECT_EQ(Convert(c.typed, {}, Ending::Genitive), c.genitive) << c.typed;
  }
}

TEST(Wording, StrayEndingCountsAsNeuter) {
  for (int stray : {2, -1, 7}) {
    EXPECT_EQ(Convert("30.4.1999", {}, static_cast<Ending>(stray)),
              "тридцатое апреля тысяча девятьсот девяносто девятого")
        << stray;
  }
}

TEST(Wording, BareYearChangesOnlyTheYearWords) {
  ConversionState s = testing::TypedState();
  ASSERT_EQ(ConvertDate(s, {.text = "13.04.1999"}).outcome, Outcome::Converted);
  const ConversionResult r = ConvertDate(s, {.text = "2005"});
  ASSERT_EQ(r.outcome, Outcome::Converted);
  EXPECT_EQ(r.text, "две тысячи пятого");
  EXPECT_EQ(s.dayWords, "тринадцатое");
  EXPECT_EQ(s.monthWords, "апреля");
  EXPECT_EQ(s.day, 13);
  EXPECT_EQ(s.month, 4);
  EXPECT_EQ(s.year, 2005);
}

// Every date of the accepted range, in both endings (they take turns by
// year), spells as its day, month and year words: the day and year spelled
// afresh by the speller's rules over the store's words, the month's
// genitive name from the store, no digit anywhere. A day past the end of its
// month (by the standard library's calendar) is refused with the month's
// length.
TEST(Wording, EveryDateOfTheAcceptedRangeSpells) {
  const WordStore& words = WordStore::Russian();
  ConversionState s = testing::TypedState();
  std::string day[2][32], year;
  for (const Ending ending : {Ending::Neuter, Ending::Genitive}) {
    for (int d = 1; d <= 31; ++d) {
      DateSpeller::SpellDay(words, ending, d, day[static_cast<int>(ending)][d]);
    }
  }
  int converted = 0, refused = 0;
  for (int y = 1900; y <= 2099; ++y) {
    s.ending = y % 2 == 0 ? Ending::Neuter : Ending::Genitive;
    const auto& days = day[static_cast<int>(s.ending)];
    DateSpeller::SpellYear(words, y, year);
    ASSERT_TRUE(year.ends_with("го")) << y;  // the year is always a genitive ordinal
    for (int month = 1; month <= 12; ++month) {
      const std::chrono::year_month_day_last last{
          std::chrono::year{y},
          std::chrono::month_day_last{std::chrono::month{static_cast<unsigned>(month)}}};
      const int length = static_cast<int>(static_cast<unsigned>(last.day()));
      for (int d = 1; d <= 31; ++d) {
        const std::string typed =
            std::to_string(d) + "." + std::to_string(month) + "." + std::to_string(y);
        const ConversionResult r = ConvertDate(s, {.text = typed});
        if (d > length) {
          ASSERT_EQ(r.outcome, Outcome::Rejected) << typed;
          ASSERT_TRUE(std::ranges::equal(r.messages, std::vector{messages::DayOfMonth(length)}))
              << typed;
          ++refused;
          continue;
        }
        ASSERT_EQ(r.outcome, Outcome::Converted) << typed;
        ASSERT_EQ(r.text, days[d] + " " + std::string(words.MonthGenitive(month)) + " " + year)
            << typed;
        ASSERT_EQ(r.text.find_first_of("0123456789"), std::string_view::npos) << typed;
        ASSERT_EQ(s.dayWords, days[d]) << typed;
        ASSERT_EQ(s.monthWords, words.MonthGenitive(month)) << typed;
        ASSERT_EQ(s.yearWords, year) << typed;
        ++converted;
      }
    }
  }
  EXPECT_EQ(converted, 73049);  // 200 years of 365 days and 49 leap days
  EXPECT_EQ(refused, 200 * 12 * 31 - 73049);
  for (int d = 1; d <= 31; ++d) {
    EXPECT_TRUE(day[0][d].ends_with("е") && day[1][d].ends_with("го")) << d;
  }
}

}  // namespace
}  // namespace tesmira
