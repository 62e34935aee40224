#include "engine/conversion.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>

#include "engine/cp1251.h"
#include "engine/date_speller.h"
#include "engine/document_date.h"

// Out of line: a large body that only the unusual cases run.
// In line: a small body of the common case's path, where a call costs more
// than the body.
#if defined(__GNUC__)
#define TESMIRA_NOINLINE [[gnu::noinline]]
#define TESMIRA_ALWAYS_INLINE [[gnu::always_inline]] inline
#elif defined(_MSC_VER)
#define TESMIRA_NOINLINE __declspec(noinline)
#define TESMIRA_ALWAYS_INLINE __forceinline
#else
#define TESMIRA_NOINLINE
#define TESMIRA_ALWAYS_INLINE inline
#endif

namespace tesmira {
namespace {

// The separators in the order they are tried; for each one found, the text
// is split again and the pieces are appended to the same list.
constexpr char kSeparators[] = {' ', '.', ',', '|', '/', '\\'};

// One bit per separator (in kSeparators order) and one for NUL, so a single
// scan tells which of them the text holds.
constexpr unsigned kNulBit = 1u << 6;
constexpr std::array<unsigned char, 256> MakeCharClasses() {
  std::array<unsigned char, 256> classes{};
  for (unsigned i = 0; i < 6; ++i) {
    classes[static_cast<unsigned char>(kSeparators[i])] = static_cast<unsigned char>(1u << i);
  }
  classes[0] = kNulBit;
  return classes;
}
constexpr std::array<unsigned char, 256> kCharClasses = MakeCharClasses();

unsigned ClassesIn(std::string_view text) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  unsigned a = 0, b = 0, c = 0, d = 0;
  std::size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    a |= kCharClasses[p[i]];
    b |= kCharClasses[p[i + 1]];
    c |= kCharClasses[p[i + 2]];
    d |= kCharClasses[p[i + 3]];
  }
  for (; i < size; ++i) a |= kCharClasses[p[i]];
  return a | b | c | d;
}

// The text field's UTF-8 text as Windows-1251 in `out`, and the classes of
// character it holds. Plain ASCII, what dates are typed in, is copied as it
// is.
unsigned ReadInput(std::string_view utf8, std::string& out) {
  const std::size_t size = utf8.size();
  std::size_t i = 0;
  for (std::uint64_t chunk; i + 8 <= size; i += 8) {
    std::memcpy(&chunk, utf8.data() + i, 8);
    if (chunk & 0x8080808080808080u) break;
  }
  while (i < size && static_cast<unsigned char>(utf8[i]) < 0x80) ++i;
  if (i == size) {
    out.resize(size);  // dates are mostly as long as the one before: no work
    if (size != 0) std::memcpy(out.data(), utf8.data(), size);
  } else {
    Utf8ToCp1251(utf8, out);
  }
  return ClassesIn(out);
}

void AppendDecimal(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;  // 24 characters hold every 64-bit value
  out.append(buffer, end);
}

// Day or month as a number, with "0" in front of a single digit when asked.
void AppendPadded(std::string& out, int value, bool leadingZero) {
  if (leadingZero && value >= 0 && value < 10) out.push_back('0');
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

void SetSeparator(std::string& separator, char c) {
  if (separator.size() != 1) separator.resize(1);
  separator[0] = c;
}

// SplitOnSeparator over the first `length` characters of `buffer`, which
// hold no terminator. Returns the length of the text up to the first
// terminator afterwards.
std::size_t SplitRegion(PieceList& list, char* buffer, std::size_t length, char separator) {
  // The pieces are copies: a later split may overwrite characters of them.
  list.Snapshot(std::string_view(buffer, length));
  std::size_t firstTerminator = length;
  std::size_t p = 0;
  for (;;) {
    while (p < length && buffer[p] == separator) ++p;
    if (p == length) return firstTerminator;
    const std::size_t start = p;
    while (p < length && buffer[p] != separator) ++p;
    list.Add(start, p - start);
    if (p == length) return firstTerminator;
    if (firstTerminator == length) firstTerminator = p;
    buffer[p++] = '\0';
  }
}

void AddError(ConversionState& s, std::string_view message) {
  s.errors.emplace_back(message);
  s.failed = true;
}

// Gregorian: every fourth year is a leap year, but of the centuries only
// those divisible by 400 (2000 is, 1900 is not). Any integer year counts.
bool IsLeapYear(std::int32_t year) noexcept {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Length of `month` [1:12] in `year`.
int DaysInMonth(std::int32_t month, std::int32_t year) noexcept {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The numbers a typed text gives.
struct TypedDate {
  std::int32_t day = 0, month = 0, year = 0;
};

// What every reading starts from: no messages yet, not a bare year.
void StartReading(ConversionState& s) noexcept {
  if (!s.errors.empty()) s.errors.clear();
  s.failed = false;
  s.yearOnly = false;
}

// The text read and split in general: s.sourceText holds the text in
// Windows-1251 with its spaces collapsed and the separators that ended a
// piece overwritten by terminators, s.parts the pieces, s.separator that of
// the last split.
TESMIRA_NOINLINE void SplitText(ConversionState& s, std::string_view text) {
  s.parts.clear();
  unsigned present = ReadInput(text, s.sourceText);
  if (present & (kNulBit | 1u)) {
    // A text field cannot hold a NUL; text that carries one ends there.
    if (present & kNulBit) s.sourceText.resize(s.sourceText.find('\0'));
    CollapseSpaces(s.sourceText);
    if (!s.sourceText.empty() && s.sourceText.back() == ' ') s.sourceText.pop_back();
    present = ClassesIn(s.sourceText);
  }

  // Splitting writes terminators only over earlier separators, so whether a
  // separator occurs anywhere is decided for all of them up front. A split
  // after the first sees the text up to its first terminator.
  std::size_t region = s.sourceText.size();
  for (unsigned left = present & 0x3Fu; left != 0; left &= left - 1) {
    const unsigned i = static_cast<unsigned>(std::countr_zero(left));
    region = SplitRegion(s.parts, s.sourceText.data(), region, kSeparators[i]);
    SetSeparator(s.separator, i == 0 ? '.' : kSeparators[i]);
  }
}

// The shape nearly every date is typed in: one or two digits, a separator,
// one or two digits, the same separator, four digits, and nothing else
// ("13.04.1999", "1/4/2001", "5 3 2022"). SplitText would come to this:
//   - the text is ASCII with no NUL, so it is copied as it is;
//   - no two spaces stand together and none ends the text, so collapsing
//     spaces changes nothing;
//   - one kind of separator occurs, so there is one split: three pieces,
//     copies of the text as it was, with both separators overwritten by
//     terminators; the separator of the split is remembered (a space as '.');
//   - the pieces are plain digits, one to four of them, whose values
//     ParseInteger would give; a month piece of one or two characters is a
//     number.
// ReadCommonShape recognises the shape and reads the numbers; SplitCommonShape
// writes the split.
struct CommonShape {
  TypedDate date;
  std::size_t dayLength = 0, monthLength = 0;
  char separator = 0;
};

TESMIRA_ALWAYS_INLINE bool ReadCommonShape(std::string_view text, CommonShape& shape) noexcept {
  const std::size_t size = text.size();
  if (size < 8 || size > 10) return false;
  const auto digit = [&text](std::size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(text[i])) - unsigned{'0'};
  };
  // Indexes stay below 8 until the year, the last four characters.
  const unsigned day0 = digit(0), day1 = digit(1);
  if (day0 > 9) return false;
  const std::size_t dayLength = day1 <= 9 ? 2 : 1;
  const char separator = text[dayLength];
  if ((kCharClasses[static_cast<unsigned char>(separator)] & 0x3Fu) == 0) return false;
  const std::size_t monthStart = dayLength + 1;
  const unsigned month0 = digit(monthStart), month1 = digit(monthStart + 1);
  if (month0 > 9) return false;
  const std::size_t monthLength = month1 <= 9 ? 2 : 1;
  const std::size_t yearStart = monthStart + monthLength + 1;
  if (yearStart + 4 != size || text[yearStart - 1] != separator) return false;
  const unsigned year0 = digit(size - 4), year1 = digit(size - 3), year2 = digit(size - 2),
                 year3 = digit(size - 1);
  if (year0 > 9 || year1 > 9 || year2 > 9 || year3 > 9) return false;

  TypedDate& d = shape.date;
  d.day = static_cast<std::int32_t>(dayLength == 2 ? day0 * 10 + day1 : day0);
  d.month = static_cast<std::int32_t>(monthLength == 2 ? month0 * 10 + month1 : month0);
  d.year = static_cast<std::int32_t>(year0 * 1000 + year1 * 100 + year2 * 10 + year3);
  shape.dayLength = dayLength;
  shape.monthLength = monthLength;
  shape.separator = separator;
  return true;
}

TESMIRA_ALWAYS_INLINE void SplitCommonShape(ConversionState& s, std::string_view text,
                                            const CommonShape& shape) {
  const std::size_t monthStart = shape.dayLength + 1;
  const std::size_t yearStart = monthStart + shape.monthLength + 1;
  s.parts.SetDate(text, monthStart, shape.monthLength, yearStart, 4);

  // Dates are mostly as long as the one before: no work.
  if (s.sourceText.size() != text.size()) s.sourceText.resize(text.size());
  char* source = s.sourceText.data();
  // Eight to ten characters: the first eight and the last eight cover them.
  std::memcpy(source, text.data(), 8);
  std::memcpy(source + text.size() - 8, text.data() + text.size() - 8, 8);
  source[monthStart - 1] = '\0';
  source[yearStart - 1] = '\0';
  SetSeparator(s.separator, shape.separator == ' ' ? '.' : shape.separator);
}

// The checks of a typed date, in the order they run.
enum class Check {
  DayInRange,
  MonthInRange,  // for a name: a month matched it
  DayInMonth,
  YearPositive,
  YearNotBeforeFirst,
  YearNotAfterLast,
};

// Runs the checks over the numbers of a full date (or, not `full`, of a bare
// year, whose day and month are measured once settled). For each check that
// fails, `fail(check)` says whether to go on with the rest. True when all
// passed.
template <typename Fail>
TESMIRA_ALWAYS_INLINE bool CheckNumbers(const ConversionState& s, const TypedDate& d, bool full,
                                        Fail&& fail) {
  bool passed = true;
  const auto stop = [&](Check check) {
    passed = false;
    return !fail(check);
  };
  if (full) {
    const bool dayFits = d.day >= 1 && d.day <= 31;
    const bool monthFits = d.month >= 1 && d.month <= 12;
    if (!dayFits && stop(Check::DayInRange)) return false;
    if (!monthFits && stop(Check::MonthInRange)) return false;
    // "31.04.1999" names no day: the month and year decide how long it is.
    if (dayFits && monthFits && d.day > DaysInMonth(d.month, d.year) && stop(Check::DayInMonth)) {
      return false;
    }
  }
  if (d.year < 1 && stop(Check::YearPositive)) return false;
  if (d.year < s.firstYear && stop(Check::YearNotBeforeFirst)) return false;
  if (d.year > s.LastYear() && stop(Check::YearNotAfterLast)) return false;
  return passed;
}

// The message of a failed check.
TESMIRA_NOINLINE void AddCheckMessage(ConversionState& s, const TypedDate& d, Check check,
                                      bool monthNamed) {
  switch (check) {
    case Check::DayInRange:
      AddError(s, messages::kBadDay);
      break;
    case Check::MonthInRange:
      // Converting with no month would spell a date that was never typed.
      AddError(s, monthNamed ? messages::kUnknownMonth : messages::kBadMonth);
      break;
    case Check::DayInMonth:
      AddError(s, messages::DayOfMonth(DaysInMonth(d.month, d.year)));
      break;
    case Check::YearPositive:
      AddError(s, messages::kYearNotPositive);
      break;
    case Check::YearNotBeforeFirst:
    case Check::YearNotAfterLast:
      AddError(s, messages::YearRange(s.firstYear, s.LastYear()));
      break;
  }
}

// Stage 1: read, split, check. True when the text passed.
bool ReadAndCheck(ConversionState& s, std::string_view text, TypedDate& typed) {
  StartReading(s);
  bool monthNamed = false;
  CommonShape shape;
  if (ReadCommonShape(text, shape)) {
    SplitCommonShape(s, text, shape);
    typed = shape.date;
  } else {
    SplitText(s, text);
    if (s.parts.size() == 3) {
      typed.day = ParseInteger(s.parts[0]);
      const std::string_view monthPiece = s.parts[1];
      monthNamed = monthPiece.size() >= 3;
      typed.month = monthNamed ? MonthFromName(monthPiece) : ParseInteger(monthPiece);
      typed.year = ParseInteger(s.parts[2]);
    } else if (s.sourceText.size() == 4) {
      s.yearOnly = true;
      typed.year = ParseInteger(UpToTerminator(s.sourceText));
    } else {
      AddError(s, messages::kBadFormat);
      return false;
    }
  }
  // Every check runs, so that one box lists all that is wrong.
  return CheckNumbers(s, typed, !s.yearOnly, [&](Check check) {
    AddCheckMessage(s, typed, check, monthNamed);
    return true;
  });
}

// The date a conversion that passed its checks comes to: the lists' date, the
// typed one, or a bare year with the day and month of the date before.
TypedDate SettledDate(const ConversionState& s, const std::array<std::string_view, 3>& pickers,
                      const TypedDate& typed) {
  if (s.inputSource == InputSource::Pickers) {
    return {ParseInteger(Utf8ToCp1251(pickers[0])), ParseInteger(Utf8ToCp1251(pickers[1])),
            ParseInteger(Utf8ToCp1251(pickers[2]))};
  }
  if (s.yearOnly) return {s.day, s.month, typed.year};
  return typed;
}

// The typed text is checked as it is read; the lists, and the day and month
// that a bare year keeps, are checked here: 31 from the day list with February
// picked, or 1999 after 29.2.2000, names no day. True when the day exists.
bool CheckDayOfMonth(ConversionState& s, const TypedDate& d) {
  if (d.month < 1 || d.month > 12) return true;  // no month to measure against
  const int days = DaysInMonth(d.month, d.year);
  if (d.day <= days) return true;
  AddError(s, messages::DayOfMonth(days));
  return false;
}

void SettleDate(ConversionState& s, const TypedDate& d) {
  s.day = static_cast<std::uint16_t>(d.day);
  s.month = static_cast<std::uint16_t>(d.month);
  s.year = static_cast<std::uint16_t>(d.year);
}

// The year in words, or as its number where it has none.
TESMIRA_ALWAYS_INLINE void SpellYear(ConversionState& s, const DateSpeller& speller) {
  const int year = s.year;
  if (const std::string_view words = speller.Year(year); !words.empty()) {
    s.yearWords.SetWords(words);
  } else {
    s.yearWords.SetNumber(year);
  }
}

// Stage 2: the day, month and year in words.
TESMIRA_ALWAYS_INLINE void SpellDate(ConversionState& s, const DateSpeller& speller) {
  const Ending ending = s.ending == Ending::Genitive ? Ending::Genitive : Ending::Neuter;

  // A day, month or year with no words (only a list could hold one) is
  // shown as its number.
  if (!s.yearOnly) {
    if (const std::string_view day = speller.Day(ending, s.day); !day.empty()) {
      s.dayWords.SetWords(day);
    } else {
      s.dayWords.SetNumber(s.day);
    }
    if (const std::string_view month = speller.Month(s.month); !month.empty()) {
      s.monthWords.SetWords(month);
    } else {
      s.monthWords.SetNumber(s.month);
    }
  }

  SpellYear(s, speller);
}

// Writes pieces one after another into storage sized beforehand.
class Writer {
 public:
  explicit Writer(char* out) noexcept : out_(out) {}
  void Put(std::string_view text) noexcept {
    std::memcpy(out_, text.data(), text.size());
    out_ += text.size();
  }
  void Put(char c) noexcept { *out_++ = c; }

 private:
  char* out_;
};

// The result of a date in words: the day and month, the year (with " года"
// when asked), a final full stop when asked, then the capitals.
TESMIRA_ALWAYS_INLINE void WriteWords(std::string& result, std::string_view dayMonth,
                                      std::string_view year, const OptionSet& o) {
  result.resize(dayMonth.size() + year.size() + (o.insertDot ? 1 : 0));
  Writer out(result.data());
  out.Put(dayMonth);
  out.Put(year);
  if (o.insertDot) out.Put('.');
  if (o.capital) UpperUtf8InPlace(result);
  if (o.capitalFirst) UpperFirstUtf8InPlace(result);
}

// Stage 3 for a full date spelled in words throughout with no numeric date
// or brackets in front: the phrase "тринадцатое апреля " and the year (with
// " года" when asked) are exactly the pieces the general assembly writes one
// after another. False when the date is not one of those.
TESMIRA_ALWAYS_INLINE bool AssembleWords(ConversionState& s, const OptionSet& o,
                                         const DateSpeller& speller) {
  if (s.yearOnly || o.dayNum || o.monthNum || o.yearNum || o.insert || o.bracketText) return false;
  const Ending ending = s.ending == Ending::Genitive ? Ending::Genitive : Ending::Neuter;
  const std::string_view dayMonth = speller.DayMonth(ending, s.day, s.month);
  const std::string_view year = o.insertYear ? speller.YearGoda(s.year) : speller.Year(s.year);
  if (dayMonth.empty() || year.empty()) return false;  // a piece held as a number

  WriteWords(s.resultText, dayMonth, year, o);
  return true;
}

// Stage 3 for any date and options.
TESMIRA_NOINLINE void AssembleAny(ConversionState& s, const OptionSet& o) {
  if (!s.yearOnly) {
    if (o.dayNum) s.dayWords.SetNumber(s.day, o.insertNull);
    if (o.monthNum) s.monthWords.SetNumber(s.month, o.insertNull);
  }
  if (o.yearNum) s.yearWords.SetNumber(s.year);

  std::string_view numeric;
  if (o.insert) {
    // The numeric date shows only in front of the phrase; it is made when
    // it is shown.
    std::string& n = s.numericDate;
    n.clear();
    if (o.bracketDate) n.push_back('(');
    AppendPadded(n, s.day, o.insertNull);
    n.append(s.separator);
    AppendPadded(n, s.month, o.insertNull);
    n.append(s.separator);
    AppendDecimal(n, s.year);
    if (o.bracketDate) n.push_back(')');
    numeric = n;
  }
  constexpr std::string_view kOne = "Одна ";
  constexpr std::string_view kGoda = " года";
  const bool one = o.insertOne && s.yearOnly && !s.sourceText.empty() && s.sourceText[0] == '1';
  const std::string_view day = s.dayWords, month = s.monthWords, year = s.yearWords;

  const std::size_t size = (o.insert ? numeric.size() + 1 : 0) + (o.bracketText ? 2 : 0) +
                           (one ? kOne.size() : 0) +
                           (s.yearOnly ? 0 : day.size() + month.size() + 2) + year.size() +
                           (o.insertYear ? kGoda.size() : 0) + (o.insertDot ? 1 : 0);
  std::string& result = s.resultText;
  result.resize(size);
  Writer out(result.data());
  if (o.insert) {
    out.Put(numeric);
    out.Put(' ');
  }
  if (o.bracketText) out.Put('(');
  if (one) out.Put(kOne);
  if (!s.yearOnly) {
    out.Put(day);
    out.Put(' ');
    out.Put(month);
    out.Put(' ');
  }
  out.Put(year);
  if (o.insertYear) out.Put(kGoda);
  if (o.bracketText) out.Put(')');
  if (o.insertDot) out.Put('.');

  if (o.capital) UpperUtf8InPlace(result);
  if (o.capitalFirst) UpperFirstUtf8InPlace(result);
}

// Stage 3: the options applied; the result is in s.resultText.
TESMIRA_ALWAYS_INLINE void Assemble(ConversionState& s, const OptionSet& o,
                                    const DateSpeller& speller) {
  if (!AssembleWords(s, o, speller)) AssembleAny(s, o);
}

ConversionResult Converted(const ConversionState& s, const OptionSet& o) noexcept {
  ConversionResult result;
  result.outcome = Outcome::Converted;
  result.text = s.resultText;
  // The clipboard gets exactly what the result box shows.
  result.toClipboard = o.clipboard;
  return result;
}

// A typed date of the common shape that passes its checks, read, settled,
// spelled and assembled in one go: the general way's steps without those
// that cannot apply to it (the general split, the messages, the lists). False,
// with the state untouched, for any other text; the general way then takes it.
bool ConvertCommonDate(ConversionState& s, const ConversionInput& input) {
  CommonShape shape;
  if (s.inputSource != InputSource::TextField || !ReadCommonShape(input.text, shape) ||
      !CheckNumbers(s, shape.date, true, [](Check) { return false; })) {
    return false;
  }
  StartReading(s);
  SplitCommonShape(s, input.text, shape);
  SettleDate(s, shape.date);

  // The day and month of a date that passed its checks always have words;
  // of SpellDate only the year can come out as a number.
  const DateSpeller& speller = DateSpeller::Russian();
  const Ending ending = s.ending == Ending::Genitive ? Ending::Genitive : Ending::Neuter;
  s.dayWords.SetWords(speller.Day(ending, s.day));
  s.monthWords.SetWords(speller.Month(s.month));
  SpellYear(s, speller);
  Assemble(s, input.options, speller);
  return true;
}

// Any input: the lists, or a text of any shape, which may fail its checks.
ConversionResult ConvertText(ConversionState& state, const ConversionInput& input,
                             std::string_view text) {
  ConversionResult result;
  try {
    TypedDate typed;
    if (!ReadAndCheck(state, text, typed)) {
      result.outcome = Outcome::Rejected;
      result.messages = state.errors;
      return result;
    }
    const TypedDate date = SettledDate(state, input.pickers, typed);
    if (!CheckDayOfMonth(state, date)) {
      result.outcome = Outcome::Rejected;
      result.messages = state.errors;
      return result;
    }
    SettleDate(state, date);
  } catch (const EConvertError& e) {
    state.failure = e.what();
    result.outcome = Outcome::NotAnInteger;
    result.failure = state.failure;
    return result;
  }
  const DateSpeller& speller = DateSpeller::Russian();
  SpellDate(state, speller);
  Assemble(state, input.options, speller);
  return Converted(state, input.options);
}

// The result of a failed conversion, from the state it left.
ConversionResult Failed(const ConversionState& state, Outcome outcome) noexcept {
  ConversionResult result;
  result.outcome = outcome;
  if (outcome == Outcome::Rejected) result.messages = state.errors;
  if (outcome == Outcome::NotAnInteger) result.failure = state.failure;
  return result;
}

// The text as typed, then, if that fails, its plain form from a document
// ("«13» апреля 1999 г."), begun from the state as it was before. Only a
// conversion of the plain form replaces the failure. Kept out of line so that
// the common case pays nothing for it.
TESMIRA_NOINLINE ConversionResult ConvertAnyDate(ConversionState& state,
                                                 const ConversionInput& input) {
  std::optional<std::string> plain;
  if (input.documentForms) plain = PlainDate(input.text);
  if (!plain) return ConvertText(state, input, input.text);
  ConversionState before = state;
  const ConversionResult asTyped = ConvertText(state, input, input.text);
  if (asTyped.outcome == Outcome::Converted) return asTyped;
  ConversionState failed = std::move(state);
  state = std::move(before);
  const ConversionResult asPlain = ConvertText(state, input, *plain);
  if (asPlain.outcome == Outcome::Converted) return asPlain;
  state = std::move(failed);
  return Failed(state, asTyped.outcome);
}

}  // namespace

std::string messages::DayOfMonth(int days) {
  std::string text = "День должен быть от 1 до ";
  AppendDecimal(text, days);
  text += "!";
  return text;
}

std::string messages::YearRange(std::int32_t first, std::int32_t last) {
  std::string text = "Год должен быть от ";
  AppendDecimal(text, first);
  text += " до ";
  AppendDecimal(text, last);
  text += "!";
  return text;
}

void PieceList::MakeRoomForDate(std::size_t size) {
  clear();
  Reserve(size);
  while (spans_.size() < 3) spans_.emplace_back();
}

void SplitOnSeparator(PieceList& list, char* buffer, char separator) {
  SplitRegion(list, buffer, std::strlen(buffer), separator);
}

void SpelledPiece::SetNumber(std::int64_t value, bool leadingZero) noexcept {
  char* first = digits_.data();
  if (leadingZero && value >= 0 && value < 10) *first++ = '0';
  const auto [end, ec] = std::to_chars(first, digits_.data() + digits_.size(), value);
  (void)ec;  // 24 characters hold every 64-bit value
  view_ = std::string_view(digits_.data(), static_cast<std::size_t>(end - digits_.data()));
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

std::string ConversionResult::MessageBoxText() const {
  std::string box;
  for (const std::string& message : messages) {
    box += message;
    box += "\r\n";
  }
  return box;
}

ConversionResult ConvertDate(ConversionState& state, const ConversionInput& input) {
  if (ConvertCommonDate(state, input)) return Converted(state, input.options);
  return ConvertAnyDate(state, input);
}

}  // namespace tesmira
