// The output options, their interplay, and what the result says goes to the
// clipboard and the result box.
#include <gtest/gtest.h>

#include "tests/engine/conversion_support.h"

namespace tesmira {
namespace {

OptionSet With(std::initializer_list<bool OptionSet::*> flags) {
  OptionSet o;
  for (auto flag : flags) o.*flag = true;
  return o;
}

struct OutputCase {
  std::string_view typed;
  OptionSet options;
  std::string_view expected;
};

using O = OptionSet;
const OutputCase kOutputTable[] = {
    {"13.04.1999", {}, "тринадцатое апреля тысяча девятьсот девяносто девятого"},
    {"13.04.1999", With({&O::insertYear}),
     "тринадцатое апреля тысяча девятьсот девяносто девятого года"},
    // The numeric date in front, with and without brackets and zeros.
    {"13.04.1999", With({&O::insert, &O::bracketDate, &O::insertDot}),
     "(13.4.1999) тринадцатое апреля тысяча девятьсот девяносто девятого."},
    {"13.04.1999", With({&O::insert, &O::bracketDate, &O::insertDot, &O::insertNull}),
     "(13.04.1999) тринадцатое апреля тысяча девятьсот девяносто девятого."},
    {"5.3.2022", With({&O::insert, &O::insertNull}),
     "05.03.2022 пятое марта две тысячи двадцать второго"},
    {"13 04 1999", With({&O::insert}),
     "13.4.1999 тринадцатое апреля тысяча девятьсот девяносто девятого"},
    {"13/04/1999", With({&O::insert}),
     "13/4/1999 тринадцатое апреля тысяча девятьсот девяносто девятого"},
    {"13.04.1999", With({&O::bracketDate}),
     "тринадцатое апреля тысяча девятьсот девяносто девятого"},
    // Numbers instead of words.
    {"13.04.1999", With({&O::dayNum, &O::monthNum, &O::insertNull, &O::insertYear}),
     "13 04 тысяча девятьсот девяносто девятого года"},
    {"5.3.1999", With({&O::dayNum, &O::monthNum}), "5 3 тысяча девятьсот девяносто девятого"},
    {"5.3.1999", With({&O::dayNum, &O::insertNull}),
     "05 марта тысяча девятьсот девяносто девятого"},
    {"13.04.1999", With({&O::yearNum, &O::insertYear, &O::bracketText}),
     "(тринадцатое апреля 1999 года)"},
    {"13.04.1999", With({&O::dayNum, &O::monthNum, &O::yearNum}), "13 4 1999"},
    // Brackets wrap what precedes them; the full stop comes last, outside.
    {"13.04.1999",
     With({&O::insert, &O::bracketDate, &O::bracketText, &O::insertYear, &O::insertDot}),
     "(13.4.1999) (тринадцатое апреля тысяча девятьсот девяносто девятого года)."},
    // Case.
    {"13.04.1999", With({&O::capitalFirst}),
     "Тринадцатое апреля тысяча девятьсот девяносто девятого"},
    {"13.04.1999", With({&O::capital}), "ТРИНАДЦАТОЕ АПРЕЛЯ ТЫСЯЧА ДЕВЯТЬСОТ ДЕВЯНОСТО ДЕВЯТОГО"},
    {"13.04.1999", With({&O::capital, &O::insert, &O::bracketDate}),
     "(13.4.1999) ТРИНАДЦАТОЕ АПРЕЛЯ ТЫСЯЧА ДЕВЯТЬСОТ ДЕВЯНОСТО ДЕВЯТОГО"},
    {"13.04.1999", With({&O::capitalFirst, &O::insert}),
     "13.4.1999 тринадцатое апреля тысяча девятьсот девяносто девятого"},
    // "Одна" before a bare year that starts with 1, and only then.
    {"1999", With({&O::insertOne, &O::insertYear}),
     "Одна тысяча девятьсот девяносто девятого года"},
    {"1999", With({&O::insertOne, &O::insertYear, &O::bracketText}),
     "(Одна тысяча девятьсот девяносто девятого года)"},
    {"2005", With({&O::insertOne}), "две тысячи пятого"},
    {"13.04.1999", With({&O::insertOne}), "тринадцатое апреля тысяча девятьсот девяносто девятого"},
    {"1999", With({&O::yearNum, &O::insertYear}), "1999 года"},
    {"1999", With({&O::insertOne, &O::capital}), "ОДНА ТЫСЯЧА ДЕВЯТЬСОТ ДЕВЯНОСТО ДЕВЯТОГО"},
};

TEST(Output, OptionsAndTheirInterplay) {
  for (const OutputCase& c : kOutputTable) {
    EXPECT_EQ(testing::Convert(c.typed, c.options), c.expected) << "typed: «" << c.typed << "»";
  }
}

// The result names the text for the result box and, with "буфер обмена",
// the same text for the clipboard; a date that does not convert sends
// nothing there.
TEST(Output, ClipboardGetsExactlyWhatTheResultBoxShows) {
  for (const OptionSet& options : {With({&O::clipboard}), With({&O::clipboard, &O::capital}),
                                   With({&O::clipboard, &O::capitalFirst, &O::insert})}) {
    ConversionState s = testing::TypedState();
    const ConversionResult r = ConvertDate(s, {.text = "13.04.1999", .options = options});
    ASSERT_EQ(r.outcome, Outcome::Converted);
    EXPECT_TRUE(r.toClipboard);
    EXPECT_EQ(r.text, s.resultText);
  }
  ConversionState s = testing::TypedState();
  const ConversionResult r = ConvertDate(s, {.text = "13.04.1999"});
  ASSERT_EQ(r.outcome, Outcome::Converted);
  EXPECT_FALSE(r.toClipboard) << "clipboard option off";

  for (const std::string_view typed : {"32.13.1999", "ab.04.1999"}) {
    const ConversionResult failed =
        ConvertDate(s, {.text = typed, .options = With({&O::clipboard})});
    EXPECT_NE(failed.outcome, Outcome::Converted) << typed;
    EXPECT_FALSE(failed.toClipboard) << typed;
    EXPECT_TRUE(failed.text.empty()) << typed;
  }
}

// A bare year's numeric date carries the day and month of the last
// conversion and the separator of the last split, even a failed one.
TEST(Output, StateCarriesBetweenConversions) {
  ConversionState s = testing::TypedState();
  const OptionSet insert = With({&O::insert});
  ASSERT_EQ(ConvertDate(s, {.text = "13.04.1999", .options = insert}).outcome, Outcome::Converted);
  ASSERT_EQ(ConvertDate(s, {.text = "32/13/1999", .options = insert}).outcome, Outcome::Rejected);
  ConversionResult r = ConvertDate(s, {.text = "1999", .options = insert});
  ASSERT_EQ(r.outcome, Outcome::Converted);
  EXPECT_EQ(r.text, "13/4/1999 тысяча девятьсот девяносто девятого");
  r = ConvertDate(s, {.text = "2001", .options = insert});
  ASSERT_EQ(r.outcome, Outcome::Converted);
  EXPECT_EQ(r.text, "13/4/2001 две тысячи первого");
}

// Options are the ones each conversion is given, and numbers put in place of
// words are spelled afresh by the next conversion.
TEST(Output, NumbersDoNotStickToTheState) {
  ConversionState s = testing::TypedState();
  ConversionResult r =
      ConvertDate(s, {.text = "13.04.1999", .options = With({&O::dayNum, &O::monthNum})});
  ASSERT_EQ(r.outcome, Outcome::Converted);
  EXPECT_EQ(r.text, "13 4 тысяча девятьсот девяносто девятого");
  r = ConvertDate(s, {.text = "1999"});  // bare year: day and month keep what they hold
  ASSERT_EQ(r.outcome, Outcome::Converted);
  EXPECT_EQ(r.text, "тысяча девятьсот девяносто девятого");
  r = ConvertDate(s, {.text = "13.04.1999"});
  ASSERT_EQ(r.outcome, Outcome::Converted);
  EXPECT_EQ(r.text, "тринадцатое апреля тысяча девятьсот девяносто девятого");
}

}  // namespace
}  // namespace tesmira
