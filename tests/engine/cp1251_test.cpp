// Windows-1251 at the engine's edge: conversion both ways and case mapping.
#include <gtest/gtest.h>

#include "engine/cp1251.h"

namespace tesmira {
namespace {

// Bytes 0x80 to 0xFF turn negative where char is signed, so the loop counts in an int, which can
// also reach 256 and stop.
TEST(Cp1251, EveryByteRoundTripsThroughUtf8) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string utf8 = Cp1251ToUtf8(one);
    EXPECT_TRUE(IsValidUtf8(utf8)) << b;
    // The '?' would come back as 0x3F, not 0x98, so the way back is checked for the other 255
    // bytes only.
    if (b == 0x98) {
      EXPECT_EQ(utf8, "?");  // the one unassigned byte
    } else {
      EXPECT_EQ(Utf8ToCp1251(utf8), one) << b;
    }
  }
}

TEST(Cp1251, Utf8ToCp1251) {
  struct {
    std::string_view utf8;
    std::string_view cp1251;
  } const rows[] = {
      {"13.04.1999", "13.04.1999"},
      {"Аа Яя Ёё", "\xC0\xE0 \xDF\xFF \xA8\xB8"},
      {"№ «»—€", "\xB9 \xAB\xBB\x97\x88"},
      {"ЄєІіЇїҐґЎў", "\xAA\xBA\xB2\xB3\xAF\xBF\xA5\xB4\xA1\xA2"},
      // No Windows-1251 form, or not UTF-8 at all: one '?' each.
      {"日本", "??"},
      {"\xF0\x9F\x98\x80", "?"},
      {"\xC3\x28", "?("},       // a lead byte without its continuation
      {"\xC0\xAF", "??"},       // overlong '/'
      {"\xED\xA0\x80", "???"},  // a surrogate
      {"\xE2\x82", "??"},       // cut short
      {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
  };
  for (const auto& row : rows) EXPECT_EQ(Utf8ToCp1251(row.utf8), row.cp1251) << row.utf8;
}

// The two strings pair up by position, so a letter added to one needs its partner at the same
// index in the other. Converting them first makes each letter one byte, which lets i index
// letters.
TEST(Cp1251, CaseCoversEveryLetterOfTheCodePage) {
  const std::string lower = Utf8ToCp1251("abcxyzабвгдеёжзийклмнопрстуфхцчшщъыьэюяђѓљњќћџўјґєїіѕ");
  const std::string upper = Utf8ToCp1251("ABCXYZАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯЂЃЉЊЌЋЏЎЈҐЄЇІЅ");
  ASSERT_EQ(lower.size(), upper.size());
  for (std::size_t i = 0; i < lower.size(); ++i) {
    EXPECT_EQ(UpperCp1251(lower[i]), upper[i]) << i;
    EXPECT_EQ(LowerCp1251(upper[i]), lower[i]) << i;
  }
  for (char c : std::string_view("0123456789 .,|/\\()-?\xB9\xAB")) {
    EXPECT_EQ(UpperCp1251(c), c);
    EXPECT_EQ(LowerCp1251(c), c);
  }
}

TEST(Cp1251, UpperUtf8) {
  EXPECT_EQ(UpperUtf8("ёлка (13.4.1999) года."), "ЁЛКА (13.4.1999) ГОДА.");
  EXPECT_EQ(UpperUtf8("日本 ß µ"), "日本 ß µ");
  std::string first = "тринадцатое апреля";
  UpperFirstUtf8InPlace(first);
  EXPECT_EQ(first, "Тринадцатое апреля");
  std::string digit = "13 апреля";
  UpperFirstUtf8InPlace(digit);
  EXPECT_EQ(digit, "13 апреля");
  std::string empty;
  UpperFirstUtf8InPlace(empty);
  EXPECT_EQ(empty, "");
}

}  // namespace
}  // namespace tesmira
