#include "engine/document_date.h"

#include <array>
#include <cstddef>

#include "engine/cp1251.h"

namespace tesmira {
namespace {

// Windows-1251 codes of the characters the forms use.
constexpr char kNoBreakSpace = '\xA0';
constexpr char kFullStop = '.';

// The year marks, lower case, longest first so that «гг» is not read as «г».
constexpr std::array<std::string_view, 5> kYearMarks = {
    "\xE3\xEE\xE4\xE0",  // года
    "\xE3\xEE\xE4\xF3",  // году
    "\xE3\xEE\xE4",      // год
    "\xE3\xE3",          // гг
    "\xE3",              // г
};

// Non-breaking spaces outside Windows-1251, which would otherwise read as "?":
// U+202F (narrow, as word processors put between 1999 and г.) and U+2007.
constexpr std::array<std::string_view, 2> kWideNoBreakSpaces = {"\xE2\x80\xAF", "\xE2\x80\x87"};

constexpr bool IsBlank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
constexpr bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// « " „ “ ' ‘ ” open a quoted day; » " “ ” ' ’ close it.
constexpr bool IsOpeningQuote(char c) noexcept {
  return c == '\xAB' || c == '"' || c == '\x84' || c == '\x93' || c == '\'' || c == '\x91' ||
         c == '\x94';
}
constexpr bool IsClosingQuote(char c) noexcept {
  return c == '\xBB' || c == '"' || c == '\x93' || c == '\x94' || c == '\'' || c == '\x92';
}

void Trim(std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  std::size_t start = 0;
  while (start < end && IsBlank(text[start])) ++start;
  text.erase(end);
  text.erase(0, start);
}

bool EndsWithNoCase(std::string_view text, std::string_view lowerSuffix) noexcept {
  if (text.size() < lowerSuffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - lowerSuffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (LowerCp1251(tail[i]) != lowerSuffix[i]) return false;
  }
  return true;
}

// "1999 г." -> "1999": the mark, the full stop after it and the spaces
// before it, when a digit stands before those.
void DropYearMark(std::string& text) {
  std::string_view body = text;
  if (!body.empty() && body.back() == kFullStop) body.remove_suffix(1);
  for (const std::string_view mark : kYearMarks) {
    if (!EndsWithNoCase(body, mark)) continue;
    std::size_t end = body.size() - mark.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    if (end > 0 && IsDigit(text[end - 1])) text.erase(end);
    return;
  }
}

// "«13» апреля 1999" -> "13 апреля 1999".
void UnquoteDay(std::string& text) {
  if (text.empty() || !IsOpeningQuote(text[0])) return;
  std::size_t close = 1;
  while (close < text.size() && close <= 2 && IsDigit(text[close])) ++close;
  if (close == 1 || close >= text.size() || !IsClosingQuote(text[close])) return;
  const bool spaceFollows = close + 1 == text.size() || IsBlank(text[close + 1]);
  text.erase(close, 1);
  if (!spaceFollows) text.insert(close, 1, ' ');
  text.erase(0, 1);
}

// Digits [at, at + count) of `text`, count within [least, most]; the index
// after them, or 0 when they are not there.
std::size_t Digits(std::string_view text, std::size_t at, std::size_t least,
                   std::size_t most) noexcept {
  std::size_t end = at;
  while (end < text.size() && end - at < most && IsDigit(text[end])) ++end;
  return end - at >= least ? end : 0;
}

// "1999-04-13" -> "13.04.1999".
void ReorderIsoDate(std::string& text) {
  const std::size_t yearEnd = Digits(text, 0, 4, 4);
  if (yearEnd == 0 || yearEnd >= text.size() || text[yearEnd] != '-') return;
  const std::size_t monthEnd = Digits(text, yearEnd + 1, 1, 2);
  if (monthEnd == 0 || monthEnd >= text.size() || text[monthEnd] != '-') return;
  const std::size_t dayEnd = Digits(text, monthEnd + 1, 1, 2);
  if (dayEnd != text.size()) return;
  const std::string_view all = text;
  std::string reordered(all.substr(monthEnd + 1));
  reordered += '.';
  reordered += all.substr(yearEnd + 1, monthEnd - yearEnd - 1);
  reordered += '.';
  reordered += all.substr(0, yearEnd);
  text = std::move(reordered);
}

}  // namespace

std::optional<std::string> PlainDate(std::string_view utf8) {
  const std::string original = Utf8ToCp1251(utf8);
  std::string text = original;
  if (utf8.find("\xE2\x80") != std::string_view::npos) {
    std::string spaced;
    spaced.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
      bool space = false;
      for (const std::string_view wide : kWideNoBreakSpaces) space |= utf8.substr(i, 3) == wide;
      spaced += space ? ' ' : utf8[i];
      i += space ? 3 : 1;
    }
    text = Utf8ToCp1251(spaced);
  }
  for (char& c : text) {
    if (c == kNoBreakSpace) c = ' ';
  }
  Trim(text);
  DropYearMark(text);
  UnquoteDay(text);
  ReorderIsoDate(text);
  if (text == original) return std::nullopt;
  return Cp1251ToUtf8(text);
}

}  // namespace tesmira
