// ConvertDate: a date text in, the date in Russian words out.
//
// One call runs three stages over a ConversionState that lives as long as the
// window (or the command-line session) that owns it:
//
//   1. read the text, collapse spaces, split on the separators, check the
//      pieces and settle day, month and year;
//   2. spell them ("тринадцатое", "апреля", "тысяча девятьсот девяносто
//      девятого");
//   3. apply the output options.
//
//   const ConversionResult r = ConvertDate(state, {.text = "13.04.1999"});
//   // r.text == "тринадцатое апреля тысяча девятьсот девяносто девятого"
//
// It reads only its arguments and delivers nothing: the result says what
// the caller shows (the words, or the messages for one box, or the failure's
// text) and whether the words go to the clipboard. The window, the
// command-line tool, the benchmark, the fuzz target and the tests all call it
// the same way.
//
// A text that fails as typed but is a date as documents write it («13»
// апреля 1999 г., 13.04.1999г., 1999-04-13) converts in its plain form; if
// that fails too, the result is the failure of the text as typed.
//
// State carries over between calls exactly as in the window: a bare year keeps
// the previous day and month, the separator of the last split persists, and a
// conversion that fails leaves the spelled pieces and the outputs untouched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/integer.h"
#include "engine/options.h"
#include "engine/piece_list.h"
#include "engine/word_store.h"

namespace tesmira {

// Where the date is taken from once the text has passed its checks.
enum class InputSource {
  Pickers,    // the three drop-down lists (day, month, year)
  TextField,  // the one-line text field
};

enum class Picker { Day, Month, Year };

// What one conversion reads. Text is UTF-8.
struct ConversionInput {
  std::string_view text;  // the date as typed, or as a hot key captured it
  // The three lists' texts (day, month, year): the date when the state's
  // input source is the lists; not read otherwise.
  std::array<std::string_view, 3> pickers{};
  OptionSet options{};
  // A text that fails as typed is read again in its plain form
  // (engine/document_date.h): «13» апреля 1999 г., 1999-04-13. Off: only
  // as typed.
  bool documentForms = true;
};

// One spelled part of the date: words of the word store (which live as long
// as the program), or a number held here when an option asks for numbers.
class SpelledPiece {
 public:
  SpelledPiece() = default;
  SpelledPiece(const SpelledPiece& other) noexcept { *this = other; }
  SpelledPiece& operator=(const SpelledPiece& other) noexcept {
    digits_ = other.digits_;
    view_ =
        other.HoldsNumber() ? std::string_view(digits_.data(), other.view_.size()) : other.view_;
    return *this;
  }

  void SetWords(std::string_view programLongWords) noexcept { view_ = programLongWords; }
  // Decimal, with "0" in front of a single digit when `leadingZero`.
  void SetNumber(std::int64_t value, bool leadingZero = false) noexcept;

  std::string_view view() const noexcept { return view_; }
  operator std::string_view() const noexcept { return view_; }
  friend bool operator==(const SpelledPiece& a, std::string_view b) noexcept {
    return a.view_ == b;
  }
  friend bool operator==(const SpelledPiece& a, const SpelledPiece& b) noexcept {
    return a.view_ == b.view_;
  }

 private:
  bool HoldsNumber() const noexcept { return view_.data() == digits_.data(); }
  std::array<char, 24> digits_{};
  std::string_view view_;
};

// The per-window record of conversions. Input-side text (sourceText, parts,
// separator) is Windows-1251, one byte per character; the spelled pieces and
// results are UTF-8, as they are delivered.
struct ConversionState {
  std::uint16_t day = 0;    // [1:31] once settled
  std::uint16_t month = 0;  // [1:12] once settled
  std::uint16_t year = 0;   // [1900:2099] once settled
  InputSource inputSource = InputSource::Pickers;
  bool yearOnly = false;
  Ending ending = Ending::Neuter;
  std::int32_t firstYear = 1900;
  std::int32_t yearSpan = 200;  // last accepted year: firstYear + yearSpan - 1

  std::string sourceText;           // Windows-1251, split in place
  std::string separator;            // of the numeric date; set by every split
  PieceList parts;                  // Windows-1251 pieces of sourceText
  std::vector<std::string> errors;  // UTF-8 messages of this conversion
  bool failed = false;

  SpelledPiece dayWords, monthWords, yearWords;
  std::string numericDate;  // made when it is shown (option "добавить дату")
  std::string resultText;   // what the result box shows
  std::string failure;      // the text of the last NotAnInteger outcome

  std::int32_t LastYear() const noexcept { return firstYear + yearSpan - 1; }
};

enum class Outcome {
  Converted,     // the words are in `text`
  Rejected,      // the checks failed: `messages`, shown together in one box
  NotAnInteger,  // a piece that must be a number is none: `failure`
};

// What a conversion came to. The views point into the state and stay valid
// until its next conversion. A conversion that did not convert changed
// nothing the user sees: the result box and the clipboard keep their text.
struct ConversionResult {
  Outcome outcome = Outcome::Rejected;
  std::string_view text;     // Converted: what the result box shows
  bool toClipboard = false;  // Converted with "буфер обмена": the clipboard gets `text`
  std::span<const std::string> messages;  // Rejected: in order
  std::string_view failure;               // NotAnInteger: "'ab' is not a valid integer value"

  // The text of the one message box of a rejected date: each message
  // followed by a line break ("\r\n").
  std::string MessageBoxText() const;
};

// No date is longer than this many bytes of UTF-8, even as documents write it
// («13» апреля 1999 г. is 32): a longer text is no date, and the program's
// inputs refuse it without reading it whole.
inline constexpr std::size_t kLongestDateText = 512;

// Runs the three stages over `state` (see above).
ConversionResult ConvertDate(ConversionState& state, const ConversionInput& input);

// Month number [1:12] of a Windows-1251 name or part of a name, matched
// without regard to case against the genitive names ("апреля"); 0 for none.
// The last month that contains the text wins: "бря" gives 12.
month_t MonthFromName(std::string_view text1251);

// The messages, exactly as shown.
namespace messages {
inline constexpr std::string_view kBadFormat = "Неправильный формат даты!";
inline constexpr std::string_view kBadDay = "День должен быть от 1 до 31!";
inline constexpr std::string_view kBadMonth = "Месяц должен быть от 1 до 12!";
inline constexpr std::string_view kUnknownMonth = "Неправильный месяц!";
std::string DayOfMonth(int days);  // past the month's end: "День должен быть от 1 до 30!"
inline constexpr std::string_view kYearNotPositive = "Год должен быть больше 0!";
std::string YearRange(std::int32_t first, std::int32_t last);  // "Год должен быть от 1900 до 2099!"
}  // namespace messages

}  // namespace tesmira
