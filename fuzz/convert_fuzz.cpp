// libFuzzer target: arbitrary bytes as a session of conversions.
//
// The input is read as a small header followed by the texts of several
// conversions, one after another over one ConversionState, the way a window
// (or a tesmira-cli session) would run them:
//
//   byte 0      options 0..7   (dayNum, monthNum, yearNum, insertNull,
//                               insertOne, insertYear, insert, bracketDate)
//   byte 1      options 8..12  (bracketText, insertDot, clipboard, capital,
//                               capitalFirst); bit 5: unused; bit 6: the date
//                               comes from the lists; bit 7: today's date is
//                               settled silently first
//   byte 2      bits 0..2: the ending, out-of-range values included;
//               bits 3..7: seed of the list texts no conversion names itself
//   the rest    conversion texts separated by "\n"
//
// A conversion text that starts with "\x01" and three more bytes takes those
// bytes as a new header from that conversion on. A "\x02" inside a text ends
// the field's text; what follows is the day, month and year list texts,
// separated by further "\x02" bytes.
//
// Every conversion is checked against properties that must hold whatever the
// input, not just for survival: what the result says is shown and goes to
// the clipboard, and what stays untouched, for each outcome (ConvertDate
// throws nothing); UTF-8 validity of everything it hands back, the order of
// the messages; small independent models of the reading (pieces, separator,
// messages, failures, the settled date) and of the words and options of a
// converted date, its spelled pieces included; and that running the same
// text twice gives the same state and result. The texts also go through the
// integer parser (against a reference model) and the code-page conversions
// (round trips). A broken property prints what failed and aborts, so
// libFuzzer keeps the input as a crash.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/conversion.h"
#include "engine/cp1251.h"
#include "engine/document_date.h"
#include "engine/integer.h"
#include "engine/options.h"

namespace {

using tesmira::ConversionState;
using tesmira::Ending;
using tesmira::InputSource;
using tesmira::OptionSet;
using tesmira::Outcome;

// The text under test, printed in hex with a broken property (the input file
// libFuzzer keeps is the full reproducer).
std::string_view g_subject;

std::string Hex(std::string_view bytes);

[[noreturn]] void Fail(const char* property, std::string_view detail = {}) {
  const std::string subject = Hex(g_subject);
  std::fprintf(stderr, "\n*** property broken: %s\n*** text (hex): %s\n", property,
               subject.c_str());
  if (!detail.empty()) {
    std::fprintf(stderr, "*** %.*s\n", static_cast<int>(detail.size()), detail.data());
  }
  std::abort();
}

void Check(bool holds, const char* property) {
  if (!holds) Fail(property);
}

// ---------------------------------------------------------------------------
// UTF-8, checked independently of the engine's decoder (Unicode's table of
// well-formed byte sequences).

bool WellFormedUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned b = p[i];
    std::size_t len = 0;
    unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b <= 0x7F) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b == 0xE0) {
      len = 3, lo = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
      len = 3;
    } else if (b == 0xED) {
      len = 3, hi = 0x9F;
    } else if (b == 0xF0) {
      len = 4, lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
      len = 4;
    } else if (b == 0xF4) {
      len = 4, hi = 0x8F;
    } else {
      return false;
    }
    if (n - i < len) return false;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
    }
    i += len;
  }
  return true;
}

// Code points of well-formed UTF-8.
std::vector<char32_t> CodePoints(std::string_view utf8) {
  std::vector<char32_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned b = p[i];
    std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3Fu);
    out.push_back(cp);
    i += len;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// ---------------------------------------------------------------------------
// The code page as the engine decodes it, read once through Cp1251ToUtf8 and
// checked for being a proper single-byte code page.

struct CodePage {
  static constexpr char32_t kCharacters = 0x2200;  // past the highest, U+2122

  char32_t ofByte[256] = {};
  int upperOfByte[256] = {};
  int byteOf[kCharacters] = {};  // -1: no byte
};

CodePage g_page;

int ByteOfCodePoint(char32_t cp) { return cp < CodePage::kCharacters ? g_page.byteOf[cp] : -1; }

void CheckCodePage() {
  for (int& b : g_page.byteOf) b = -1;
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    g_subject = one;
    const std::string utf8 = tesmira::Cp1251ToUtf8(one);
    Check(WellFormedUtf8(utf8) && tesmira::IsValidUtf8(utf8), "Cp1251ToUtf8 gives valid UTF-8");
    const std::vector<char32_t> cps = CodePoints(utf8);
    Check(cps.size() == 1, "one byte decodes to one character");
    g_page.ofByte[b] = cps[0];
    Check(cps[0] < CodePage::kCharacters, "the code page lies below U+2200");
    if (b != 0x98) g_page.byteOf[cps[0]] = b;
    if (b < 0x80) Check(cps[0] == static_cast<char32_t>(b), "ASCII decodes to itself");
    if (b >= 0xC0) Check(cps[0] == 0x0410 + static_cast<char32_t>(b - 0xC0), "А..я block");
    if (b == 0x98) Check(cps[0] == U'?', "the unassigned byte decodes to '?'");
  }
  for (int a = 0; a < 256; ++a) {
    for (int b = a + 1; b < 256; ++b) {
      if (a == 0x98 || b == 0x98) continue;
      Check(g_page.ofByte[a] != g_page.ofByte[b], "distinct bytes decode to distinct characters");
    }
  }
  // Case: mapping is idempotent, and a letter that changes maps back.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const char up = tesmira::UpperCp1251(c), low = tesmira::LowerCp1251(c);
    const std::string one(1, c);
    g_subject = one;
    Check(tesmira::UpperCp1251(up) == up, "upper case is idempotent");
    Check(tesmira::LowerCp1251(low) == low, "lower case is idempotent");
    if (up != c) Check(tesmira::LowerCp1251(up) == c, "upper case maps back");
    if (low != c) Check(tesmira::UpperCp1251(low) == c, "lower case maps back");
    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFF) || b == 0xB8) {
      Check(up != c, "a small letter has an upper case");
    }
    if (b >= '0' && b <= '9') Check(up == c && low == c, "digits have no case");
    g_page.upperOfByte[b] = static_cast<unsigned char>(up);
  }
  g_subject = {};
}

// The code-page conversions over one text.
void CheckCodePageText(std::string_view bytes) {
  g_subject = bytes;
  // Windows-1251 -> UTF-8 -> Windows-1251 gives every byte back but 0x98.
  const std::string utf8 = tesmira::Cp1251ToUtf8(bytes);
  Check(WellFormedUtf8(utf8), "Cp1251ToUtf8 gives well-formed UTF-8");
  std::string expected(bytes);
  for (char& c : expected) {
    if (static_cast<unsigned char>(c) == 0x98) c = '?';
  }
  Check(tesmira::Utf8ToCp1251(utf8) == expected, "cp1251 -> utf8 -> cp1251 round trip");

  // The engine's validity test agrees with an independent one.
  const bool valid = WellFormedUtf8(bytes);
  Check(tesmira::IsValidUtf8(bytes) == valid, "IsValidUtf8 agrees with the reference");

  // UTF-8 -> Windows-1251: one byte per character, '?' where the code page
  // has none; never longer than the input.
  std::string cp1251;
  tesmira::Utf8ToCp1251(bytes, cp1251);
  Check(cp1251.size() <= bytes.size(), "Utf8ToCp1251 never grows the text");
  if (!valid) {
    // Garbage in still gives a cp1251 text whose UTF-8 form is valid, and
    // the upper-case mapping leaves text that was not valid alone in length.
    std::string upper(bytes);
    tesmira::UpperUtf8InPlace(upper);
    Check(upper.size() == bytes.size(), "UpperUtf8 keeps the length");
    return;
  }
  const std::vector<char32_t> cps = CodePoints(bytes);
  std::string model, upperModel, upperFirstModel;
  for (std::size_t k = 0; k < cps.size(); ++k) {
    const int b = ByteOfCodePoint(cps[k]);
    model.push_back(b < 0 ? '?' : static_cast<char>(b));
    const char32_t upper = b < 0 || cps[k] == U'?' ? cps[k] : g_page.ofByte[g_page.upperOfByte[b]];
    AppendUtf8(upperModel, upper);
    AppendUtf8(upperFirstModel, k == 0 ? upper : cps[k]);
  }
  Check(cp1251 == model, "Utf8ToCp1251 matches the model");
  Check(tesmira::UpperUtf8(bytes) == upperModel, "UpperUtf8 matches the model");
  std::string upperFirst(bytes);
  tesmira::UpperFirstUtf8InPlace(upperFirst);
  Check(upperFirst == upperFirstModel, "UpperFirstUtf8 matches the model");
}

// ---------------------------------------------------------------------------
// Integer parsing against a reference model: leading spaces; an optional sign
// and decimal digits, or without a sign hexadecimal digits after "$", "x",
// "X", "0x", "0X"; nothing after; signed 32-bit range.

std::optional<std::int32_t> ModelInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string_view rest = text.substr(i);
  bool hex = false, negative = false;
  if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    hex = true;
    rest.remove_prefix(2);
  } else if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
    hex = true;
    rest.remove_prefix(1);
  } else if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) return std::nullopt;
  for (const char c : rest) {
    const bool digit = c >= '0' && c <= '9';
    const bool hexLetter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit && !(hex && hexLetter)) return std::nullopt;
  }
  // Leading zeros do not count towards the size of the number.
  while (rest.size() > 1 && rest[0] == '0') rest.remove_prefix(1);
  if (rest.size() > (hex ? 8u : 10u)) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : rest) {
    const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * (hex ? 16 : 10) + d;
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

void CheckInteger(std::string_view text) {
  g_subject = text;
  const std::optional<std::int32_t> model = ModelInteger(text);
  const std::optional<std::int32_t> tried = tesmira::TryParseInteger(text);
  Check(tried == model, "TryParseInteger matches the model");
  try {
    const std::int32_t value = tesmira::ParseInteger(text);
    Check(model.has_value() && *model == value, "ParseInteger matches the model");
  } catch (const tesmira::EConvertError& e) {
    Check(!model.has_value(), "ParseInteger throws only for a non-integer");
    // what() is a C string: it ends at a NUL of the quoted text.
    std::string expected = "'" + tesmira::Cp1251ToUtf8(text) + "' is not a valid integer value";
    expected.resize(std::strlen(expected.c_str()));
    if (e.what() != expected) Fail("EConvertError text", e.what());
  }
}

// ---------------------------------------------------------------------------
// Dates in words, modelled independently for the accepted ranges.

constexpr std::string_view kGenitive[21] = {
    "",
    "первого",
    "второго",
    "третьего",
    "четвертого",
    "пятого",
    "шестого",
    "седьмого",
    "восьмого",
    "девятого",
    "десятого",
    "одиннадцатого",
    "двенадцатого",
    "тринадцатого",
    "четырнадцатого",
    "пятнадцатого",
    "шестнадцатого",
    "семнадцатого",
    "восемнадцатого",
    "девятнадцатого",
    "двадцатого",
};
constexpr std::string_view kNeuter[21] = {
    "",
    "первое",
    "второе",
    "третье",
    "четвертое",
    "пятое",
    "шестое",
    "седьмое",
    "восьмое",
    "девятое",
    "десятое",
    "одиннадцатое",
    "двенадцатое",
    "тринадцатое",
    "четырнадцатое",
    "пятнадцатое",
    "шестнадцатое",
    "семнадцатое",
    "восемнадцатое",
    "девятнадцатое",
    "двадцатое",
};
constexpr std::string_view kMonths[13] = {
    "",     "января",  "февраля",  "марта",   "апреля", "мая",     "июня",
    "июля", "августа", "сентября", "октября", "ноября", "декабря",
};
constexpr std::string_view kHundreds[10] = {
    "",        "сто",      "двести",  "триста",    "четыреста",
    "пятьсот", "шестьсот", "семьсот", "восемьсот", "девятьсот",
};
constexpr std::string_view kHundredths[10] = {
    "",           "сотого",      "двухсотого", "трехсотого",   "четырехсотого",
    "пятисотого", "шестисотого", "семисотого", "восьмисотого", "девятисотого",
};
constexpr std::string_view kTens[10] = {
    "",          "",           "двадцать",  "тридцать",    "сорок",
    "пятьдесят", "шестьдесят", "семьдесят", "восемьдесят", "девяносто",
};
constexpr std::string_view kTenths[10] = {
    "",
    "",
    "двадцатого",
    "тридцатого",
    "сорокового",
    "пятидесятого",
    "шестидесятого",
    "семидесятого",
    "восьмидесятого",
    "девяностого",
};

std::optional<std::string> DayInWords(int day, Ending ending) {
  // Any ending value but Genitive counts as Neuter.
  const auto& ordinals = ending == Ending::Genitive ? kGenitive : kNeuter;
  const std::string_view thirtieth = ending == Ending::Genitive ? "тридцатого" : "тридцатое";
  if (day >= 1 && day <= 20) return std::string(ordinals[day]);
  if (day >= 21 && day <= 29) return "двадцать " + std::string(ordinals[day - 20]);
  if (day == 30) return std::string(thirtieth);
  if (day == 31) return "тридцать " + std::string(ordinals[1]);
  return std::nullopt;
}

std::optional<std::string> YearInWords(int year) {
  if (year < 1900 || year > 2099) return std::nullopt;
  if (year == 2000) return std::string("двухтысячного");
  std::string words = year < 2000 ? "тысяча" : "две тысячи";
  const int hundreds = year / 100 % 10, rest = year % 100;
  if (hundreds != 0) words += " " + std::string((rest == 0 ? kHundredths : kHundreds)[hundreds]);
  if (rest == 0) return words;
  if (rest <= 20) return words + " " + std::string(kGenitive[rest]);
  if (rest % 10 == 0) return words + " " + std::string(kTenths[rest / 10]);
  return words + " " + std::string(kTens[rest / 10]) + " " + std::string(kGenitive[rest % 10]);
}

std::string Padded(int value, bool leadingZero) {
  return (leadingZero && value < 10 ? "0" : "") + std::to_string(value);
}

// Upper case of the characters a result can hold (Cyrillic, Latin).
char32_t UpperOf(char32_t cp) {
  if ((cp >= U'a' && cp <= U'z') || (cp >= 0x0430 && cp <= 0x044F)) return cp - 0x20;
  if (cp == 0x0451) return 0x0401;
  return cp;
}

// The result for the settled date of `s` under `o`, or nullopt where the
// date lies outside what words exist for (only the lists can give that).
std::optional<std::string> ExpectedResult(const ConversionState& s, const OptionSet& o) {
  std::string phrase;
  if (o.insertOne && s.yearOnly && !s.sourceText.empty() && s.sourceText[0] == '1') {
    phrase = "Одна ";
  }
  if (!s.yearOnly) {
    const std::optional<std::string> day = DayInWords(s.day, s.ending);
    if (!o.dayNum && !day) return std::nullopt;
    if (!o.monthNum && (s.month < 1 || s.month > 12)) return std::nullopt;
    phrase += o.dayNum ? Padded(s.day, o.insertNull) : *day;
    phrase += " ";
    phrase += o.monthNum ? Padded(s.month, o.insertNull) : std::string(kMonths[s.month]);
    phrase += " ";
  }
  const std::optional<std::string> year = YearInWords(s.year);
  if (!o.yearNum && !year) return std::nullopt;
  phrase += o.yearNum ? std::to_string(s.year) : *year;
  if (o.insertYear) phrase += " года";
  if (o.bracketText) phrase = "(" + phrase + ")";

  std::string numeric = Padded(s.day, o.insertNull) + s.separator + Padded(s.month, o.insertNull) +
                        s.separator + std::to_string(s.year);
  if (o.bracketDate) numeric = "(" + numeric + ")";

  std::string result = o.insert ? numeric + " " + phrase : phrase;
  if (o.insertDot) result += ".";
  if (o.capital || o.capitalFirst) {
    const std::vector<char32_t> cps = CodePoints(result);
    result.clear();
    for (std::size_t k = 0; k < cps.size(); ++k) {
      AppendUtf8(result, o.capital || k == 0 ? UpperOf(cps[k]) : cps[k]);
    }
  }
  return result;
}

// The spelled pieces a converted date leaves in the state: words, or numbers
// where an option asks for them or no words exist (only the lists can give
// that). A bare year spells the year alone.
void CheckSpelledPieces(const ConversionState& s, const OptionSet& o) {
  if (!s.yearOnly) {
    const std::optional<std::string> day = DayInWords(s.day, s.ending);
    const std::string expectedDay = o.dayNum ? Padded(s.day, o.insertNull)
                                    : day    ? *day
                                             : std::to_string(s.day);
    if (std::string_view(s.dayWords) != expectedDay) Fail("the day's words", s.dayWords);
    const bool named = s.month >= 1 && s.month <= 12;
    const std::string expectedMonth = o.monthNum ? Padded(s.month, o.insertNull)
                                      : named    ? std::string(kMonths[s.month])
                                                 : std::to_string(s.month);
    if (std::string_view(s.monthWords) != expectedMonth) Fail("the month's words", s.monthWords);
  }
  const std::optional<std::string> year = YearInWords(s.year);
  const std::string expectedYear = !o.yearNum && year ? *year : std::to_string(s.year);
  if (std::string_view(s.yearWords) != expectedYear) Fail("the year's words", s.yearWords);
}

// ---------------------------------------------------------------------------
// Reading and checking the typed text, modelled on its own terms: the split
// is described by what each separator's pass can still see (the text up to
// the first terminator an earlier pass wrote), not by writing terminators.

struct Reading {
  enum Kind { Accepted, Rejected, NotAnInteger } kind = Accepted;
  std::vector<std::string> errors;
  std::string failure;  // EConvertError's text for NotAnInteger
  std::size_t pieces = 0;
  bool yearOnly = false;
  std::string separator;
  int day = 0, month = 0, year = 0;  // of the text, when Accepted
};

struct BadInteger {
  std::string text;
};

std::int32_t ModelParse(std::string_view text) {
  if (const std::optional<std::int32_t> value = ModelInteger(text)) return *value;
  std::string message = "'" + tesmira::Cp1251ToUtf8(text) + "' is not a valid integer value";
  message.resize(std::strlen(message.c_str()));
  throw BadInteger{message};
}

// Month of a Windows-1251 piece: the last genitive name containing it.
int ModelMonth(std::string_view piece) {
  std::string lower(piece);
  for (char& c : lower) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0xC0 && b <= 0xDF) c = static_cast<char>(b + 0x20);  // А..Я (the names need no more)
  }
  int found = 0;
  for (int m = 1; m <= 12; ++m) {
    std::string name;
    for (const char32_t cp : CodePoints(kMonths[m])) name.push_back(static_cast<char>(cp - 0x350));
    if (name.find(lower) != std::string::npos) found = m;
  }
  return found;
}

// Days in `month` [1:12] of any integer `year`, from the standard library's
// calendar. Leap years repeat every 400 years, so the year is first moved
// into the calendar's range by a multiple of 400.
int ModelDaysInMonth(int month, std::int32_t year) {
  const int shifted = static_cast<int>((year % 400 + 400) % 400) + 2000;
  const std::chrono::year_month_day_last last{
      std::chrono::year{shifted},
      std::chrono::month_day_last{std::chrono::month{static_cast<unsigned>(month)}}};
  return static_cast<int>(static_cast<unsigned>(last.day()));
}

Reading ModelReading(std::string_view utf8, const std::string& separatorBefore,
                     std::int32_t firstYear, std::int32_t lastYear) {
  Reading r;
  r.separator = separatorBefore;
  std::string text = tesmira::Utf8ToCp1251(utf8);
  text.resize(std::strlen(text.c_str()));  // a text field ends at a NUL
  for (std::size_t run = 5; run >= 2; --run) {
    const std::string spaces(run, ' ');
    std::string collapsed;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(spaces, from)) != std::string::npos; from = at + run) {
      collapsed.append(text, from, at - from).push_back(' ');
    }
    text = collapsed + text.substr(from);
  }
  if (!text.empty() && text.back() == ' ') text.pop_back();

  std::vector<std::string> pieces;
  std::string_view visible = text;
  for (const char candidate : {' ', '.', ',', '|', '/', '\\'}) {
    if (text.find(candidate) == std::string::npos) continue;
    r.separator.assign(1, candidate == ' ' ? '.' : candidate);
    std::size_t firstEnd = std::string_view::npos;
    for (std::size_t at = 0; at < visible.size();) {
      if (visible[at] == candidate) {
        ++at;
        continue;
      }
      std::size_t end = visible.find(candidate, at);
      if (end == std::string_view::npos) end = visible.size();
      pieces.emplace_back(visible.substr(at, end - at));
      if (firstEnd == std::string_view::npos) firstEnd = end;
      at = end;
    }
    if (firstEnd != std::string_view::npos) visible = visible.substr(0, firstEnd);
  }
  r.pieces = pieces.size();

  auto add = [&r](std::string_view message) { r.errors.emplace_back(message); };
  const std::string range = tesmira::messages::YearRange(firstYear, lastYear);
  auto checkYear = [&](std::int32_t year) {
    if (year < 1) add(tesmira::messages::kYearNotPositive);
    if (year < firstYear || year > lastYear) add(range);
    r.year = year;
  };
  try {
    if (pieces.size() == 3) {
      r.day = ModelParse(pieces[0]);
      const bool dayInRange = r.day >= 1 && r.day <= 31;
      if (!dayInRange) add(tesmira::messages::kBadDay);
      if (pieces[1].size() < 3) {
        r.month = ModelParse(pieces[1]);
        if (r.month < 1 || r.month > 12) add(tesmira::messages::kBadMonth);
      } else {
        r.month = ModelMonth(pieces[1]);
        if (r.month == 0) add(tesmira::messages::kUnknownMonth);
      }
      const std::int32_t year = ModelParse(pieces[2]);
      // A day the month does not have in that year, once day and month
      // have passed their own checks.
      if (dayInRange && r.month >= 1 && r.month <= 12) {
        const int days = ModelDaysInMonth(r.month, year);
        if (r.day > days) add("День должен быть от 1 до " + std::to_string(days) + "!");
      }
      checkYear(year);
    } else if (text.size() == 4) {
      r.yearOnly = true;
      checkYear(ModelParse(visible));
    } else {
      add(tesmira::messages::kBadFormat);
    }
  } catch (const BadInteger& e) {
    r.kind = Reading::NotAnInteger;
    r.failure = e.text;
    return r;
  }
  if (!r.errors.empty()) r.kind = Reading::Rejected;
  return r;
}

// ---------------------------------------------------------------------------
// One conversion: what it is given, and a copy of what it came to (the
// result's views point into the state, which the next conversion changes).

struct Conversion {
  std::string text;
  std::string pickers[3];
  OptionSet options;
  bool documentForms = false;  // the models read the text as typed
};

struct Run {
  tesmira::Outcome outcome = tesmira::Outcome::Converted;
  std::string text;
  bool toClipboard = false;
  bool textInState = false;  // `text` viewed the state's resultText
  std::vector<std::string> messages;
  std::string messageBox;  // MessageBoxText()
  std::string failure;
};

Run Convert(ConversionState& state, const Conversion& c) {
  const tesmira::ConversionInput input{.text = c.text,
                                       .pickers = {c.pickers[0], c.pickers[1], c.pickers[2]},
                                       .options = c.options,
                                       .documentForms = c.documentForms};
  Run run;
  try {
    const tesmira::ConversionResult result = tesmira::ConvertDate(state, input);
    run.outcome = result.outcome;
    run.text.assign(result.text);
    run.toClipboard = result.toClipboard;
    run.textInState = result.text.data() == state.resultText.data() &&
                      result.text.size() == state.resultText.size();
    run.messages.assign(result.messages.begin(), result.messages.end());
    run.messageBox = result.MessageBoxText();
    run.failure = result.failure;
  } catch (const std::exception& e) {
    Fail("ConvertDate throws nothing", e.what());
  }
  Check(run.outcome == tesmira::Outcome::Converted || run.outcome == tesmira::Outcome::Rejected ||
            run.outcome == tesmira::Outcome::NotAnInteger,
        "ConvertDate returns a known outcome");
  return run;
}

bool SamePieces(const ConversionState& a, const ConversionState& b) {
  if (a.parts.size() != b.parts.size()) return false;
  for (std::size_t k = 0; k < a.parts.size(); ++k) {
    if (std::string_view(a.parts[k]) != std::string_view(b.parts[k])) return false;
  }
  return true;
}

// The spelled pieces and the results, compared as text whatever holds them.
bool SameWords(const ConversionState& a, const ConversionState& b) {
  using V = std::string_view;
  return V(a.dayWords) == V(b.dayWords) && V(a.monthWords) == V(b.monthWords) &&
         V(a.yearWords) == V(b.yearWords) && V(a.numericDate) == V(b.numericDate) &&
         V(a.resultText) == V(b.resultText);
}

bool SameState(const ConversionState& a, const ConversionState& b) {
  return a.day == b.day && a.month == b.month && a.year == b.year &&
         a.inputSource == b.inputSource && a.yearOnly == b.yearOnly && a.ending == b.ending &&
         a.firstYear == b.firstYear && a.yearSpan == b.yearSpan && a.sourceText == b.sourceText &&
         a.separator == b.separator && SamePieces(a, b) && a.errors == b.errors &&
         a.failed == b.failed && SameWords(a, b);
}

// Position of a message in the order the checks run; -1 for an unknown one.
int MessageRank(const ConversionState& s, const std::string& message) {
  namespace m = tesmira::messages;
  if (message == m::kBadFormat) return 0;
  if (message == m::kBadDay) return 1;
  if (message == m::kBadMonth) return 2;
  if (message == m::kUnknownMonth) return 3;
  for (const int days : {28, 29, 30}) {
    if (message == m::DayOfMonth(days)) return 4;
  }
  if (message == m::kYearNotPositive) return 5;
  if (message == m::YearRange(s.firstYear, s.LastYear())) return 6;
  return -1;
}

bool OnlyLowerCyrillicAndSingleSpaces(std::string_view text) {
  if (text.empty() || text.front() == ' ' || text.back() == ' ') return false;
  char32_t previous = 0;
  for (const char32_t cp : CodePoints(text)) {
    if (cp == U' ' && previous == U' ') return false;
    if (cp != U' ' && (cp < 0x0430 || cp > 0x044F)) return false;
    previous = cp;
  }
  return true;
}

bool HasNul(const Conversion& c) {
  for (const std::string& picker : c.pickers) {
    if (picker.find('\0') != std::string::npos) return true;
  }
  return c.text.find('\0') != std::string::npos;
}

// The outcome and the settled date against the model of the reading.
void CheckAgainstModel(const ConversionState& before, const ConversionState& s, const Conversion& c,
                       const Run& run) {
  const Reading r = ModelReading(c.text, before.separator, before.firstYear, before.LastYear());
  if (s.separator != r.separator) Fail("the separator of the last split", s.separator);
  Check(s.parts.size() == r.pieces, "the number of pieces");
  Check(s.yearOnly == r.yearOnly, "a bare year is recognised");
  switch (r.kind) {
    case Reading::NotAnInteger:
      Check(run.outcome == Outcome::NotAnInteger,
            "a piece that is no integer fails the conversion");
      if (run.failure != r.failure) Fail("the failure quotes the piece", run.failure);
      return;
    case Reading::Rejected:
      Check(run.outcome == Outcome::Rejected, "a text with problems is rejected");
      Check(s.errors == r.errors, "the messages of a rejected text");
      return;
    case Reading::Accepted:
      break;
  }
  // The date comes from the lists or from the text.
  std::int32_t day = r.day, month = r.month, year = r.year;
  if (s.inputSource == InputSource::Pickers) {
    try {
      day = ModelParse(tesmira::Utf8ToCp1251(c.pickers[0]));
      month = ModelParse(tesmira::Utf8ToCp1251(c.pickers[1]));
      year = ModelParse(tesmira::Utf8ToCp1251(c.pickers[2]));
    } catch (const BadInteger& e) {
      Check(run.outcome == Outcome::NotAnInteger, "a list text that is no integer fails");
      if (run.failure != e.text) Fail("the failure quotes the list text", run.failure);
      return;
    }
  } else if (r.yearOnly) {
    day = before.day;
    month = before.month;
  }
  // Whatever its source, a date whose day is past its month's end is refused
  // and settles nothing.
  if (month >= 1 && month <= 12 && day > ModelDaysInMonth(month, year)) {
    Check(run.outcome == Outcome::Rejected, "a day past its month's end is rejected");
    const std::vector<std::string> expected{"День должен быть от 1 до " +
                                            std::to_string(ModelDaysInMonth(month, year)) + "!"};
    Check(s.errors == expected, "the message of a day past its month's end");
    Check(s.day == before.day && s.month == before.month && s.year == before.year,
          "a refused date settles nothing");
    return;
  }
  Check(run.outcome == Outcome::Converted, "an accepted text converts");
  Check(s.day == static_cast<std::uint16_t>(day) && s.month == static_cast<std::uint16_t>(month) &&
            s.year == static_cast<std::uint16_t>(year),
        "the settled date");
}

// Reading documents' forms turns failures into conversions and nothing else:
// a text that converts as typed converts the same, one that fails both ways
// fails as typed, and one that converts only so converts as its plain form.
void CheckDocumentForms(const ConversionState& before, const ConversionState& typedState,
                        const Conversion& c, const Run& typed) {
  ConversionState s = before;
  Conversion asDocument = c;
  asDocument.documentForms = true;
  const Run run = Convert(s, asDocument);
  const bool sameRun = run.outcome == typed.outcome && run.text == typed.text &&
                       run.toClipboard == typed.toClipboard && run.messages == typed.messages &&
                       run.failure == typed.failure;
  if (typed.outcome == Outcome::Converted) {
    Check(sameRun && SameState(s, typedState), "what converts as typed converts the same");
    return;
  }
  if (run.outcome != Outcome::Converted) {
    Check(sameRun && SameState(s, typedState), "what fails both ways fails as typed");
    return;
  }
  const std::optional<std::string> plain = tesmira::PlainDate(c.text);
  Check(plain.has_value(), "only a text with a plain form converts anew");
  if (!plain) return;
  ConversionState plainState = before;
  Conversion asPlain = c;
  asPlain.text = *plain;
  const Run plainRun = Convert(plainState, asPlain);
  Check(plainRun.outcome == Outcome::Converted && plainRun.text == run.text &&
            plainRun.toClipboard == run.toClipboard && SameState(plainState, s),
        "a document's date converts as its plain form typed");
}

// The properties of one finished conversion.
void CheckConversion(const ConversionState& before, const ConversionState& s, const Conversion& c,
                     const Run& run) {
  g_subject = c.text;
  const OptionSet& o = c.options;
  CheckAgainstModel(before, s, c, run);

  // The words go to the clipboard exactly when a date converted with the
  // option on; the caller puts `text` there, the text of the result box.
  Check(run.toClipboard == (run.outcome == Outcome::Converted && o.clipboard),
        "toClipboard is the clipboard option of a converted date");

  switch (run.outcome) {
    case Outcome::Converted: {
      Check(!s.failed && s.errors.empty(), "a converted date has no messages");
      Check(run.messages.empty() && run.messageBox.empty(),
            "a converted date shows no message box");
      Check(run.failure.empty(), "a converted date has no failure");
      Check(!run.text.empty(), "the result is not empty");
      Check(run.textInState, "the result's text is the state's resultText");
      if (!WellFormedUtf8(run.text) || !tesmira::IsValidUtf8(run.text)) {
        Fail("the result is valid UTF-8", Hex(run.text));
      }
      if (s.inputSource == InputSource::TextField) {
        Check(s.year >= s.firstYear && s.year <= s.LastYear(), "a typed year is in range");
        if (!s.yearOnly) {
          Check(s.day >= 1 && s.day <= 31, "a typed day is in range");
          Check(s.month >= 1 && s.month <= 12, "a typed month is in range");
          Check(s.day <= ModelDaysInMonth(s.month, s.year), "a typed day is in its month");
        }
      }
      if (s.yearOnly) {
        Check(s.parts.size() != 3 && s.sourceText.size() == 4,
              "a bare year is a four-character text");
      } else {
        Check(s.parts.size() == 3, "a date has three pieces");
      }
      CheckSpelledPieces(s, o);
      if (const std::optional<std::string> expected = ExpectedResult(s, o)) {
        if (run.text != *expected) {
          Fail("the result matches the model",
               "got      " + run.text + "\n*** expected " + *expected);
        }
        if (o == OptionSet{}) {
          Check(OnlyLowerCyrillicAndSingleSpaces(run.text),
                "without options the result is words and single spaces");
        }
      }
      break;
    }
    case Outcome::Rejected: {
      Check(s.failed && !s.errors.empty(), "a rejected date has a message");
      Check(run.messages == s.errors, "the result lists the state's messages");
      Check(run.failure.empty(), "a rejected date has no failure");
      std::string report;
      for (const std::string& message : s.errors) report += message + "\r\n";
      Check(run.messageBox == report, "the message box lists the messages");
      Check(WellFormedUtf8(run.messageBox), "the message box text is valid UTF-8");
      int previous = -1;
      bool dayOrMonthRange = false;
      for (const std::string& message : s.errors) {
        const int rank = MessageRank(s, message);
        if (rank < 0) Fail("every message is a known one", message);
        Check(rank > previous, "messages come in check order, each once");
        previous = rank;
        if (rank >= 1 && rank <= 3) dayOrMonthRange = true;
        if (rank == 4) {
          Check(!dayOrMonthRange, "a day past its month's end only for a valid day and month");
          // A full date, or a bare year that keeps the day and month before.
          Check(s.parts.size() == 3 || s.yearOnly,
                "a day past its month's end only for a full date or a bare year");
        }
      }
      if (s.errors.front() == tesmira::messages::kBadFormat) {
        Check(s.errors.size() == 1, "a bad format is the only message");
        Check(s.parts.size() != 3 && s.sourceText.size() != 4, "a bad format has no shape");
      }
      for (std::size_t k = 0; k < s.errors.size(); ++k) {
        if (s.errors[k] != tesmira::messages::kYearNotPositive) continue;
        Check(k + 1 < s.errors.size() && MessageRank(s, s.errors[k + 1]) == 6,
              "a year below 1 also gets the range message");
      }
      Check(s.day == before.day && s.month == before.month && s.year == before.year,
            "a rejected date settles nothing");
      break;
    }
    case Outcome::NotAnInteger:
      Check(!run.failure.empty(), "a conversion failure has a text");
      Check(WellFormedUtf8(run.failure), "a conversion failure's text is valid UTF-8");
      // what() is a C string, so a list text holding a NUL cuts it short.
      if (run.failure.front() != '\'' ||
          !(run.failure.ends_with("' is not a valid integer value") || HasNul(c))) {
        Fail("a conversion failure names the text", run.failure);
      }
      Check(run.messages.empty() && run.messageBox.empty(),
            "a conversion failure shows no messages");
      if (s.inputSource == InputSource::TextField) {
        Check(s.day == before.day && s.month == before.month && s.year == before.year,
              "a typed text that fails settles nothing");
      }
      break;
  }

  if (run.outcome != Outcome::Converted) {
    // Nothing for the result box: it and the clipboard keep their text.
    Check(run.text.empty(), "nothing is shown unless converted");
    Check(SameWords(before, s), "a failed date leaves the words and results");
  }
  for (std::size_t k = 0; k < s.parts.size(); ++k) {
    const std::string_view part = s.parts[k];
    Check(!part.empty() && part.find('\0') == std::string_view::npos,
          "pieces are non-empty and have no terminator");
  }

  Check(s.separator.size() <= 1, "the separator is one character");
}

// ---------------------------------------------------------------------------
// The session.

struct Setup {
  OptionSet options;
  bool pickers = false;
  bool primed = false;
  Ending ending = Ending::Neuter;
  unsigned seed = 0;
};

Setup ReadSetup(const std::uint8_t* h) {
  const unsigned bits = static_cast<unsigned>(h[0]) | static_cast<unsigned>(h[1]) << 8u;
  auto bit = [bits](unsigned n) { return (bits >> n & 1u) != 0; };
  Setup setup;
  OptionSet& o = setup.options;
  o.dayNum = bit(0), o.monthNum = bit(1), o.yearNum = bit(2), o.insertNull = bit(3);
  o.insertOne = bit(4), o.insertYear = bit(5), o.insert = bit(6), o.bracketDate = bit(7);
  o.bracketText = bit(8), o.insertDot = bit(9), o.clipboard = bit(10), o.capital = bit(11);
  o.capitalFirst = bit(12);
  setup.pickers = bit(14);
  setup.primed = bit(15);
  // A stray idEnding can hold anything; only 1 means Genitive.
  static constexpr int kEndings[8] = {0, 1, 2, -1, 7, 1, INT32_MIN, INT32_MAX};
  setup.ending = static_cast<Ending>(kEndings[h[2] & 7]);
  setup.seed = static_cast<unsigned>(h[2]) >> 3u;
  return setup;
}

constexpr std::size_t kMaxConversions = 24;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CheckCodePage();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t header[3] = {0, 0, 0};
  const std::size_t headerSize = size < 3 ? size : 3;
  std::memcpy(header, data, headerSize);
  Setup setup = ReadSetup(header);
  const std::string_view body(reinterpret_cast<const char*>(data) + headerSize, size - headerSize);

  ConversionState state;
  if (setup.primed) {
    // The window settles today's date silently before the first conversion.
    state.inputSource = InputSource::TextField;
    Check(Convert(state, {.text = "13.04.1999", .pickers = {}, .options = {}}).outcome ==
              Outcome::Converted,
          "a plain date converts");
  }

  std::size_t count = 0;
  for (std::size_t start = 0; start <= body.size() && count < kMaxConversions; ++count) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view text = body.substr(start, end - start);
    start = end + 1;

    if (text.size() >= 4 && text[0] == '\x01') {
      std::uint8_t next[3];
      std::memcpy(next, text.data() + 1, 3);
      setup = ReadSetup(next);
      text.remove_prefix(4);
    }
    // List texts: from the input when it names them, else a date that is
    // mostly valid, reaching one step past each end of the ranges.
    const unsigned seed = setup.seed * 31u + static_cast<unsigned>(count) * 7u;
    std::string pickers[3] = {std::to_string(seed % 33), std::to_string(seed % 14),
                              std::to_string(1899 + seed * 13u % 202)};
    if (const std::size_t mark = text.find('\x02'); mark != std::string_view::npos) {
      std::string_view lists = text.substr(mark + 1);
      text = text.substr(0, mark);
      for (std::string& picker : pickers) {
        const std::size_t next = lists.find('\x02');
        picker.assign(lists.substr(0, next));
        if (next == std::string_view::npos) break;
        lists.remove_prefix(next + 1);
      }
    }

    CheckCodePageText(text);
    CheckInteger(text);
    CheckInteger(tesmira::Utf8ToCp1251(text));
    for (const std::string& picker : pickers) CheckInteger(tesmira::Utf8ToCp1251(picker));

    state.inputSource = setup.pickers ? InputSource::Pickers : InputSource::TextField;
    state.ending = setup.ending;
    const Conversion conversion{.text = std::string(text),
                                .pickers = {pickers[0], pickers[1], pickers[2]},
                                .options = setup.options};

    g_subject = conversion.text;
    const ConversionState before = state;
    const Run first = Convert(state, conversion);
    CheckConversion(before, state, conversion, first);

    CheckDocumentForms(before, state, conversion, first);

    // The same text again, on a copy, ends the same way in the same state.
    ConversionState again = state;
    const Run second = Convert(again, conversion);
    Check(second.outcome == first.outcome && second.failure == first.failure,
          "converting twice ends the same way");
    Check(SameState(state, again), "converting twice leaves the same state");
    Check(second.text == first.text && second.toClipboard == first.toClipboard &&
              second.messages == first.messages && second.messageBox == first.messageBox,
          "converting twice gives the same result");
  }
  return 0;
}
