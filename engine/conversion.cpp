#include "engine/conversion.h"

#include <charconv>
#include <cstring>

#include "engine/cp1251.h"

namespace tesmira {
namespace {

// The separators in the order they are tried; for each one found, the text
// is split again and the pieces are appended to the same list.
constexpr char kSeparators[] = {' ', '.', ',', '|', '/', '\\'};

void AppendDecimal(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;  // 24 characters hold every 64-bit value
  out.append(buffer, end);
}

// Day or month as a number, with "0" in front of a single digit when asked.
void AppendPadded(std::string& out, int value, bool leadingZero) {
  if (leadingZero && value < 10) out.push_back('0');
  AppendDecimal(out, value);
}

// Replaces every run of `n` spaces by one space, scanning left to right,
// non-overlapping, as a single replace-all pass does.
void ReplaceSpaceRuns(std::string& text, std::size_t n) {
  const std::size_t size = text.size();
  std::size_t w = 0;
  for (std::size_t r = 0; r < size;) {
    if (text[r] == ' ' && r + n <= size && text.compare(r, n, "     ", n) == 0) {
      text[w++] = ' ';
      r += n;
    } else {
      text[w++] = text[r++];
    }
  }
  text.resize(w);
}

// One pass each of five, four, three and two spaces: runs of up to 38 spaces
// end as one, a run of 39 as two.
void CollapseSpaces(std::string& text) {
  if (text.find("  ") == std::string::npos) return;  // every pass would be a no-op
  for (std::size_t n = 5; n >= 2; --n) ReplaceSpaceRuns(text, n);
}

// The text up to its first terminator, as an in-place split leaves it.
std::string_view UpToTerminator(const std::string& text) noexcept {
  return std::string_view(text.c_str(), std::strlen(text.c_str()));
}

void AddError(ConversionState& s, std::string_view message) {
  s.errors.emplace_back(message);
  s.failed = true;
}

// Stage 1: normalise, split, check. True when the text passed.
bool ReadAndCheck(ConversionState& s, ConversionHost& host) {
  s.parts.clear();
  s.errors.clear();
  s.failed = false;
  s.yearOnly = false;

  Utf8ToCp1251(host.InputText(), s.sourceText);
  // A text field cannot hold a NUL; text that carries one ends there.
  if (const auto nul = s.sourceText.find('\0'); nul != std::string::npos) s.sourceText.resize(nul);
  CollapseSpaces(s.sourceText);
  if (!s.sourceText.empty() && s.sourceText.back() == ' ') s.sourceText.pop_back();

  // Splitting writes terminators only over earlier separators, so whether a
  // separator occurs anywhere can be decided for all of them up front.
  for (const char separator : kSeparators) {
    if (s.sourceText.find(separator) == std::string::npos) continue;
    SplitOnSeparator(s.parts, s.sourceText.data(), separator);
    s.separator.assign(1, separator == ' ' ? '.' : separator);
  }

  if (s.parts.size() != 3) {
    if (s.sourceText.size() == 4) {
      s.yearOnly = true;
    } else {
      AddError(s, messages::kBadFormat);
    }
  }

  const std::int32_t lastYear = s.LastYear();
  auto checkYear = [&](std::int32_t year) {
    if (year < 1) AddError(s, messages::kYearNotPositive);
    if (year < s.firstYear) AddError(s, messages::YearRange(s.firstYear, lastYear));
    if (year > lastYear) AddError(s, messages::YearRange(s.firstYear, lastYear));
  };

  if (s.parts.size() == 3) {
    const std::int32_t day = ParseInteger(s.parts[0]);
    if (day < 1) AddError(s, messages::kBadDay);
    if (day > 31) AddError(s, messages::kBadDay);
    const std::string& monthPiece = s.parts[1];
    if (monthPiece.size() < 3) {
      const std::int32_t month = ParseInteger(monthPiece);
      if (month < 1) AddError(s, messages::kBadMonth);
      if (month > 12) AddError(s, messages::kBadMonth);
    } else if (MonthFromName(monthPiece) == 0) {
      // Converting with no month would spell a date that was never typed.
      AddError(s, messages::kUnknownMonth);
    }
    checkYear(ParseInteger(s.parts[2]));
  }
  if (s.yearOnly) checkYear(ParseInteger(UpToTerminator(s.sourceText)));

  if (s.failed) {
    std::string report;
    for (const std::string& message : s.errors) {
      report += message;
      report += "\r\n";
    }
    host.ShowMessage(report);
    return false;
  }
  return true;
}

void SettleDate(ConversionState& s, ConversionHost& host) {
  auto to16 = [](std::int32_t v) { return static_cast<std::uint16_t>(v); };
  if (s.inputSource == InputSource::Pickers) {
    s.day = to16(ParseInteger(Utf8ToCp1251(host.PickerText(Picker::Day))));
    s.month = to16(ParseInteger(Utf8ToCp1251(host.PickerText(Picker::Month))));
    s.year = to16(ParseInteger(Utf8ToCp1251(host.PickerText(Picker::Year))));
  } else if (s.yearOnly) {
    s.year = to16(ParseInteger(UpToTerminator(s.sourceText)));
  } else {
    s.day = to16(ParseInteger(s.parts[0]));
    s.year = to16(ParseInteger(s.parts[2]));
    const std::string& monthPiece = s.parts[1];
    s.month = to16(monthPiece.size() < 3 ? ParseInteger(monthPiece) : MonthFromName(monthPiece));
  }
}

// Stage 2: the day, month and year in words.
void SpellDate(ConversionState& s) {
  const WordStore& words = WordStore::Russian();
  const Ending ending = s.ending == Ending::Genitive ? Ending::Genitive : Ending::Neuter;

  if (!s.yearOnly) {
    const int day = s.day;
    s.dayWords.clear();
    if (day >= 1 && day <= 20) {
      s.dayWords.append(words.Ordinal(ending, day));
    } else if (day >= 21 && day <= 29) {
      s.dayWords.append(words.TensCardinal(2)).append(" ").append(words.Ordinal(ending, day - 20));
    } else if (day == 30) {
      s.dayWords.append(words.Ordinal(ending, 30));
    } else if (day == 31) {
      s.dayWords.append(words.TensCardinal(3)).append(" ").append(words.Ordinal(ending, 1));
    } else {
      AppendDecimal(s.dayWords, day);  // only a list could hold such a day
    }
    const std::string_view month = words.MonthGenitive(s.month);
    s.monthWords.clear();
    if (month.empty()) {
      AppendDecimal(s.monthWords, s.month);
    } else {
      s.monthWords.append(month);
    }
  }

  const int year = s.year;
  s.thousands = year / 1000 % 10;
  s.hundreds = year / 100 % 10;
  s.tens = year / 10 % 10;
  s.units = year % 10;

  std::string& out = s.yearWords;
  out.clear();
  if (year < 1000 || year > 2999) {
    AppendDecimal(out, year);  // outside every year the lists and checks allow
    return;
  }
  if (year == 2000) {
    out.append(words.Year2000());
    return;
  }
  out.append(words.Thousands(s.thousands));
  if (s.hundreds != 0) {
    out.push_back(' ');
    out.append(s.tens == 0 && s.units == 0 ? words.HundredsOrdinal(s.hundreds)
                                           : words.HundredsCardinal(s.hundreds));
  }
  if (s.tens != 0 || s.units != 0) {
    out.push_back(' ');
    if (s.tens == 0) {
      out.append(words.Ordinal(Ending::Genitive, s.units));
    } else if (s.tens == 1) {
      out.append(words.Ordinal(Ending::Genitive, 10 + s.units));
    } else if (s.units == 0) {
      out.append(words.TensOrdinal(s.tens));
    } else {
      out.append(words.TensCardinal(s.tens)).append(" ").append(words.Ordinal(Ending::Genitive, s.units));
    }
  }
}

// Stage 3: options applied, result delivered.
void AssembleAndDeliver(ConversionState& s, ConversionHost& host) {
  const OptionSet o = host.Options();

  if (!s.yearOnly) {
    if (o.dayNum) {
      s.dayWords.clear();
      AppendPadded(s.dayWords, s.day, o.insertNull);
    }
    if (o.monthNum) {
      s.monthWords.clear();
      AppendPadded(s.monthWords, s.month, o.insertNull);
    }
  }
  if (o.yearNum) {
    s.yearWords.clear();
    AppendDecimal(s.yearWords, s.year);
  }

  std::string& phrase = s.phrase;
  phrase.clear();
  const bool bracketText = o.bracketText;
  if (bracketText) phrase.push_back('(');
  if (o.insertOne && s.yearOnly && !s.sourceText.empty() && s.sourceText[0] == '1') {
    phrase.append("Одна ");
  }
  if (!s.yearOnly) phrase.append(s.dayWords).append(" ").append(s.monthWords).append(" ");
  phrase.append(s.yearWords);
  if (o.insertYear) phrase.append(" года");
  if (bracketText) phrase.push_back(')');

  std::string& numeric = s.numericDate;
  numeric.clear();
  if (o.bracketDate) numeric.push_back('(');
  AppendPadded(numeric, s.day, o.insertNull);
  numeric.append(s.separator);
  AppendPadded(numeric, s.month, o.insertNull);
  numeric.append(s.separator);
  AppendDecimal(numeric, s.year);
  if (o.bracketDate) numeric.push_back(')');

  std::string& result = s.resultText;
  result.clear();
  if (o.insert) result.append(numeric).append(" ");
  result.append(phrase);
  if (o.insertDot) result.push_back('.');
  if (o.capital) UpperUtf8InPlace(result);
  if (o.capitalFirst) UpperFirstUtf8InPlace(result);

  // The clipboard gets exactly what the result box shows. A clipboard that
  // cannot be opened ends the conversion before the result box changes.
  if (o.clipboard) host.PutOnClipboard(result);
  host.ShowResult(result);
}

}  // namespace

std::string messages::YearRange(std::int32_t first, std::int32_t last) {
  std::string text = "Год должен быть от ";
  AppendDecimal(text, first);
  text += " до ";
  AppendDecimal(text, last);
  text += "!";
  return text;
}

void SplitOnSeparator(std::vector<std::string>& list, char* buffer, char separator) {
  char* p = buffer;
  for (;;) {
    while (*p == separator) ++p;
    if (*p == '\0') return;
    char* start = p;
    while (*p != separator && *p != '\0') ++p;
    list.emplace_back(start, static_cast<std::size_t>(p - start));
    if (*p == separator) *p++ = '\0';
  }
}

month_t MonthFromName(std::string_view text1251) {
  if (text1251.empty()) return 0;
  std::string lower(text1251);
  LowerCp1251InPlace(lower);
  const WordStore& words = WordStore::Russian();
  month_t found = 0;
  for (month_t m = 1; m <= 12; ++m) {
    if (words.MonthGenitive1251(m).find(lower) != std::string_view::npos) found = m;
  }
  return found;
}

Outcome ConvertDate(ConversionState& state, ConversionHost& host) {
  if (!ReadAndCheck(state, host)) return Outcome::Rejected;
  SettleDate(state, host);
  SpellDate(state);
  AssembleAndDeliver(state, host);
  return Outcome::Converted;
}

}  // namespace tesmira
