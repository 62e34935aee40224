// Dates as documents write them: «13» апреля 1999 г., 13.04.1999г.,
// 1999-04-13. Each converts as its plain form would; a text that converted
// before converts as before, and one that still fails fails as before.
#include "engine/document_date.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/engine/conversion_support.h"

namespace tesmira {
namespace {

using testing::Convert;
using testing::TypedState;

constexpr std::string_view k13041999 =
    "тринадцатое апреля тысяча девятьсот девяносто девятого года";

TEST(PlainDate, Forms) {
  struct Row {
    const char* text;
    std::optional<std::string> plain;
  };
  const std::vector<Row> rows = {
      // Nothing to do: the reading takes these as they are.
      {"13.04.1999", std::nullopt},
      {"13 апр 1999", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      // White space around, non-breaking spaces inside.
      {"  13.04.1999\r\n", "13.04.1999"},
      {"\t13.04.1999 ", "13.04.1999"},
      {"13\xC2\xA0\xC2\xA0"
       "апреля\xC2\xA0"
       "1999",
       "13  апреля 1999"},
      {"13 апреля 1999\xE2\x80\xAFг.", "13 апреля 1999"},
      // Year marks, any case, with or without a space and a full stop.
      {"13.04.1999 г.", "13.04.1999"},
      {"13.04.1999г.", "13.04.1999"},
      {"13.04.1999г", "13.04.1999"},
      {"13.04.1999 гг.", "13.04.1999"},
      {"13 апреля 1999 года", "13 апреля 1999"},
      {"13 апреля 1999 года.", "13 апреля 1999"},
      {"13 апреля 1999 ГОДА", "13 апреля 1999"},
      {"13 апреля 1999 Году", "13 апреля 1999"},
      {"1999 год", "1999"},
      {"1999 Г.", "1999"},
      // Only right after a digit.
      {"г.", std::nullopt},
      {"13.04.1999 Иванов г.", std::nullopt},
      {"13 апреля г.", std::nullopt},
      // The quoted day.
      {"«13» апреля 1999 г.", "13 апреля 1999"},
      {"\"13\" апреля 1999", "13 апреля 1999"},
      {"„13“ апреля 1999", "13 апреля 1999"},
      {"“13” апреля 1999", "13 апреля 1999"},
      {"'5'марта 2001", "5 марта 2001"},
      {"«123» апреля 1999", std::nullopt},
      {"«» апреля 1999", std::nullopt},
      {"«13 апреля 1999", std::nullopt},
      // ISO dates, digits as written.
      {"1999-04-13", "13.04.1999"},
      {"1999-4-3", "3.4.1999"},
      {"1999-04-13 г.", "13.04.1999"},
      {"99-04-13", std::nullopt},
      {"1999-04-13-", std::nullopt},
      {"1999-004-13", std::nullopt},
      {"19999-04-13", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(PlainDate(row.text), row.plain);
  }
}

TEST(DocumentDates, ConvertAsTheirPlainForm) {
  struct Row {
    const char* text;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"«13» апреля 1999 г.", std::string(k13041999)},
      {"13.04.1999 г.", std::string(k13041999)},
      {"13.04.1999г.", std::string(k13041999)},
      {"13 апреля 1999 года", std::string(k13041999)},
      {"“13” АПРЕЛЯ 1999 ГОДА.", std::string(k13041999)},
      {"1 января 2000 г", "первое января двухтысячного года"},
      {"1999-04-13", std::string(k13041999)},
      {" 13.04.1999\n", std::string(k13041999)},
      {"13\xC2\xA0"
       "апреля\xC2\xA0"
       "1999\xC2\xA0г.",
       std::string(k13041999)},
      {"1999 г.", "тысяча девятьсот девяносто девятого года"},
      // Still failures, reported as the text as typed is.
      {"г.", "Неправильный формат даты!"},
      {"13.04.1999 Иванов г.", "Неправильный формат даты!"},
      {"13.04.99 г.", "Неправильный формат даты!"},
      {"13.04.99г.", "failure: '99г' is not a valid integer value"},
      {"31.04.1999 г.", "Неправильный формат даты!"},
      {"1999-02-30", "Неправильный формат даты!"},
      {"1899-04-13", "Неправильный формат даты!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Convert(row.text, {.insertYear = true}), row.expected);
  }
}

// Texts that convert as typed are never read in another way, whatever their
// plain form would give.
TEST(DocumentDates, WhatConvertedAsTypedStaysTheSame) {
  for (const char* text :
       {"13.04.1999", "13 апр 1999", "1999", "13/4/1999", "13 04 1999", "$D.4.1999"}) {
    SCOPED_TRACE(text);
    ConversionState typed = TypedState();
    ConversionState both = TypedState();
    const ConversionResult a = ConvertDate(typed, {.text = text, .documentForms = false});
    const ConversionResult b = ConvertDate(both, {.text = text});
    ASSERT_EQ(a.outcome, Outcome::Converted);
    EXPECT_EQ(b.outcome, Outcome::Converted);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(typed.separator, both.separator);
    EXPECT_EQ(typed.sourceText, both.sourceText);
  }
}

// The state carries on as if the plain form had been typed; a text whose
// plain form fails too leaves the state the text as typed left.
TEST(DocumentDates, StateCarriesOn) {
  const OptionSet insert{.insert = true};

  ConversionState s = TypedState();
  ASSERT_EQ(ConvertDate(s, {.text = "13/04/1999", .options = insert}).outcome, Outcome::Converted);
  ASSERT_EQ(ConvertDate(s, {.text = "2001-5-7", .options = insert}).outcome, Outcome::Converted);
  ConversionResult r = ConvertDate(s, {.text = "1999", .options = insert});
  EXPECT_EQ(r.text, "7.5.1999 тысяча девятьсот девяносто девятого");

  ConversionState t = TypedState();
  ASSERT_EQ(ConvertDate(t, {.text = "13.04.1999", .options = insert}).outcome, Outcome::Converted);
  r = ConvertDate(t, {.text = "32/13/1999 г.", .options = insert});
  EXPECT_EQ(r.outcome, Outcome::Rejected);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0], "Неправильный формат даты!");
  // The failed split on "/" and " " set the separator, as it always did.
  r = ConvertDate(t, {.text = "2001", .options = insert});
  EXPECT_EQ(r.text, "13/4/2001 две тысячи первого");
}

}  // namespace
}  // namespace tesmira
