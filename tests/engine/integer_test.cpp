// The string-to-integer conversion every number of the program goes through.
#include <gtest/gtest.h>

#include "engine/integer.h"

namespace tesmira {
namespace {

// The text is a view with its own length, so a row can hold a zero byte.
struct IntegerCase {
  std::string_view text;
  std::optional<std::int32_t> value;  // nullopt: not an integer
};

// Range is judged by value, not by digit count: 23 digits ending in 1 give 1. Hexadecimal does not
// wrap to negative, so $7FFFFFFF is the largest accepted and $80000000 is refused, though it would
// fit 32 unsigned bits.
const IntegerCase kIntegerTable[] = {
    // Decimal, signs, leading spaces.
    {"0", 0},
    {"7", 7},
    {"0013", 13},
    {"-0", 0},
    {"+5", 5},
    {"-5", -5},
    {"   42", 42},
    {"2147483647", INT32_MAX},
    {"-2147483648", INT32_MIN},
    {"00000000000000000000001", 1},
    // Hexadecimal after "$", "x" or "0x", either case, no sign.
    {"$1F", 31},
    {"$1f", 31},
    {"x10", 16},
    {"X10", 16},
    {"0x7CF", 1999},
    {"0XFF", 255},
    {"  $A", 10},
    {"$7FFFFFFF", INT32_MAX},
    // Not integers.
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"$", std::nullopt},
    {"0x", std::nullopt},
    {"x", std::nullopt},
    {"12 ", std::nullopt},
    {"1 2", std::nullopt},
    {"12a", std::nullopt},
    {"1.5", std::nullopt},
    {"-$1", std::nullopt},
    {"+0x1", std::nullopt},
    {"00x1", std::nullopt},
    {"$G", std::nullopt},
    {"\t1", std::nullopt},
    {"\xB3", std::nullopt},
    {std::string_view("1\0", 2), std::nullopt},
    // Outside the signed 32-bit range.
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"$80000000", std::nullopt},
    {"$FFFFFFFF", std::nullopt},
    {"99999999999999999999999", std::nullopt},
};

// Both entry points run over the same rows, which holds them to one grammar: where TryParseInteger
// gives nullopt, ParseInteger must throw.
TEST(ParseInteger, Table) {
  for (const IntegerCase& c : kIntegerTable) {
    EXPECT_EQ(TryParseInteger(c.text), c.value) << "text: «" << c.text << "»";
    // This asks whether a value is present, not whether it is nonzero, so the row "0" takes the
    // first branch.
    if (c.value) {
      EXPECT_EQ(ParseInteger(c.text), *c.value);
    } else {
      EXPECT_THROW((void)ParseInteger(c.text), EConvertError) << c.text;
    }
  }
}

// The parser receives code page bytes, but its message is UTF-8: E0 E1 E2 must come out as абв.
TEST(ParseInteger, FailureQuotesTheTextInUtf8) {
  try {
    (void)ParseInteger("\xE0\xE1\xE2");
    // Without this, a call that returned normally would let the test pass with nothing checked.
    FAIL();
  } catch (const EConvertError& e) {
    // what() is a C string, so the contents are compared, not the pointers.
    EXPECT_STREQ(e.what(), "'абв' is not a valid integer value");
  }
}

}  // namespace
}  // namespace tesmira
