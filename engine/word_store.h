// WordStore: the fixed Russian vocabulary that dates are spelled with.
//
// Lists are indexed by number exactly as a reader would: Ordinal(Ending::Neuter,
// 13) is "тринадцатое", MonthGenitive(4) is "апреля", HundredsCardinal(9) is
// "девятьсот". Words are lower case, with "е" where "ё" could stand
// ("четвертое", "трехсотого").
//
// Spelled words leave the engine as UTF-8, so the store keeps them in UTF-8;
// the month names are also kept in Windows-1251, for matching typed input.
// The store is immutable and built once, on first use.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tesmira {

// The day ordinal's ending chosen in the window, persisted as idEnding.
// Any value other than Genitive (a stray idEnding, say) counts as Neuter.
enum class Ending : int {
  Neuter = 0,    // "- ое": тринадцатое
  Genitive = 1,  // "- ого": тринадцатого
};

using day_t = int;    // [1:31]
using month_t = int;  // [1:12]
using digit_t = int;  // [0:9]

class WordStore {
 public:
  static const WordStore& Russian();

  // n in [1:20] or 30. Genitive also spells the last digits of every year.
  std::string_view Ordinal(Ending ending, int n) const noexcept;
  std::string_view MonthGenitive(month_t month) const noexcept;
  // Month names in lower-case Windows-1251, for MonthFromName.
  std::string_view MonthGenitive1251(month_t month) const noexcept;

  std::string_view Thousands(digit_t digit) const noexcept;         // 1 or 2
  std::string_view HundredsCardinal(digit_t digit) const noexcept;  // [1:9]
  std::string_view HundredsOrdinal(digit_t digit) const noexcept;   // [1:9]
  std::string_view TensCardinal(digit_t digit) const noexcept;      // [2:9]
  std::string_view TensOrdinal(digit_t digit) const noexcept;       // [2:9]
  std::string_view Year2000() const noexcept;                       // "двухтысячного"

 private:
  WordStore();
  std::array<std::string, 13> months1251_;
};

}  // namespace tesmira
