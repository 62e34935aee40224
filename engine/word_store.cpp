/*
 * Keeps the vocabulary in constant tables and hands out views into them, without copying. Most
 * lookups go through At, which answers a bad index with an empty view; Ordinal maps its number to
 * a table position first. The Windows-1251 month names are the one part computed at run time,
 * converted in the constructor from the same UTF-8 month list.
 */
#include "engine/word_store.h"

#include "engine/cp1251.h"

namespace tesmira {
namespace {

// Position n (1..20) is the ordinal of n; position 21 is the ordinal of 30.
constexpr std::string_view kNeuterOrdinals[22] = {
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
    "тридцатое",
};

// Must keep the same positions as kNeuterOrdinals, because Ordinal computes one position for both
// lists.
constexpr std::string_view kGenitiveOrdinals[22] = {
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
    "тридцатого",
};

// The empty entry 0 lets a month number serve directly as the index.
constexpr std::string_view kMonths[13] = {
    "",     "января",  "февраля",  "марта",   "апреля", "мая",     "июня",
    "июля", "августа", "сентября", "октября", "ноября", "декабря",
};

// The list ends at two thousand, so a thousands digit of 3 or more yields an empty view.
constexpr std::string_view kThousands[3] = {"", "тысяча", "две тысячи"};

constexpr std::string_view kHundredsCardinal[10] = {
    "",        "сто",      "двести",  "триста",    "четыреста",
    "пятьсот", "шестьсот", "семьсот", "восемьсот", "девятьсот",
};

constexpr std::string_view kHundredsOrdinal[10] = {
    "",           "сотого",      "двухсотого", "трехсотого",   "четырехсотого",
    "пятисотого", "шестисотого", "семисотого", "восьмисотого", "девятисотого",
};

// Entries 0 and 1 are empty because numbers below 20 have no separate tens word; SpellYear takes
// those from the ordinals.
constexpr std::string_view kTensCardinal[10] = {
    "",          "",           "двадцать",  "тридцать",    "сорок",
    "пятьдесят", "шестьдесят", "семьдесят", "восемьдесят", "девяносто",
};

constexpr std::string_view kTensOrdinal[10] = {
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

// N is deduced from the array, so the bounds check follows the length of whichever list is passed.
template <std::size_t N>
std::string_view At(const std::string_view (&list)[N], int index) noexcept {
  // The sign is tested before the cast, which would turn a negative index into a huge one.
  return index >= 0 && static_cast<std::size_t>(index) < N ? list[index] : std::string_view();
}

}  // namespace

const WordStore& WordStore::Russian() {
  static const WordStore store;
  return store;
}

WordStore::WordStore() {
  // Starts at 1, leaving slot 0 an empty string.
  for (std::size_t m = 1; m < months1251_.size(); ++m) months1251_[m] = Utf8ToCp1251(kMonths[m]);
}

std::string_view WordStore::Ordinal(Ending ending, int n) const noexcept {
  // Thirty sits at position 21, right after twenty. Any other number outside 1 to 20 maps to the
  // empty entry 0, so 25 gives no word: callers split compound numbers themselves, as SpellDay
  // does with 20 and 5.
  const int position = n == 30 ? 21 : (n >= 1 && n <= 20 ? n : 0);
  return ending == Ending::Genitive ? kGenitiveOrdinals[position] : kNeuterOrdinals[position];
}

std::string_view WordStore::MonthGenitive(month_t month) const noexcept {
  return At(kMonths, month);
}

std::string_view WordStore::MonthGenitive1251(month_t month) const noexcept {
  // At takes only arrays of string_view, so this list of std::string needs its own range check.
  // The view points into the store, which Russian() keeps as a static object.
  return month >= 1 && month <= 12 ? std::string_view(months1251_[static_cast<std::size_t>(month)])
                                   : std::string_view();
}

std::string_view WordStore::Thousands(digit_t digit) const noexcept {
  return At(kThousands, digit);
}

std::string_view WordStore::HundredsCardinal(digit_t digit) const noexcept {
  return At(kHundredsCardinal, digit);
}

std::string_view WordStore::HundredsOrdinal(digit_t digit) const noexcept {
  return At(kHundredsOrdinal, digit);
}

std::string_view WordStore::TensCardinal(digit_t digit) const noexcept {
  return At(kTensCardinal, digit);
}

std::string_view WordStore::TensOrdinal(digit_t digit) const noexcept {
  return At(kTensOrdinal, digit);
}

std::string_view WordStore::Year2000() const noexcept { return "двухтысячного"; }

}  // namespace tesmira
