// Windows-1251 text: the one-byte Cyrillic code page the engine reads input in.
//
// Every rule that counts characters (a four-character bare year, a month piece
// shorter than three characters, the first character "1", the in-place split)
// counts bytes of Windows-1251, so input crosses into the engine through
// Utf8ToCp1251 and the counts hold exactly. Text leaves the engine as UTF-8.
//
//   Utf8ToCp1251("13 апр 1999") == "13 \xE0\xEF\xF0 1999"
//   Cp1251ToUtf8("\xC0") == "А"
//   UpperUtf8("ёлка 1999") == "ЁЛКА 1999"
//
// The conversion is table-driven and local: no iconv, no ICU, no locale.
#pragma once

#include <string>
#include <string_view>

namespace tesmira {

// Characters with no Windows-1251 form, and bytes that are not valid UTF-8,
// become '?'. Decoding stops at nothing: a NUL byte is copied like any other.
void Utf8ToCp1251(std::string_view utf8, std::string& out);
std::string Utf8ToCp1251(std::string_view utf8);

// Always yields valid UTF-8 (the one unassigned byte, 0x98, becomes '?').
void Cp1251ToUtf8(std::string_view cp1251, std::string& out);
std::string Cp1251ToUtf8(std::string_view cp1251);

bool IsValidUtf8(std::string_view text) noexcept;

// Case mapping over every letter of the code page, Latin and Cyrillic
// (including Ё/ё and the Ukrainian, Belarusian and Serbian letters).
char UpperCp1251(char c) noexcept;
char LowerCp1251(char c) noexcept;
void LowerCp1251InPlace(std::string& text) noexcept;

// The same mapping applied to UTF-8 text: every character that has a
// Windows-1251 form is mapped through the code page's table, the rest stay.
// UpperFirstUtf8 maps only the first character.
void UpperUtf8InPlace(std::string& utf8);
void UpperFirstUtf8InPlace(std::string& utf8);
std::string UpperUtf8(std::string_view utf8);

}  // namespace tesmira
