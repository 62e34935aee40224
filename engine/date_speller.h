// DateSpeller: the rules that turn a day and a year into Russian words, over
// the lists of the WordStore.
//
//   const DateSpeller& speller = DateSpeller::Russian();
//   speller.Day(Ending::Neuter, 21)   == "двадцать первое"
//   speller.Day(Ending::Genitive, 30) == "тридцатого"
//   speller.Year(1999) == "тысяча девятьсот девяносто девятого"
//   speller.Year(2000) == "двухтысячного"
//   speller.Year(1940) == "тысяча девятьсот сорокового"
//
// SpellDay and SpellYear write the same words afresh into a string.
// Days 21 to 29 and 31 put the cardinal tens ("двадцать", "тридцать") before
// the ordinal; the year always ends in a genitive ordinal, whatever the day's
// ending.
//
// Every day and every year of the accepted range is spelled once, when the
// speller is first used, so a conversion only looks its words up.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/word_store.h"

namespace tesmira {

class DateSpeller {
 public:
  // Inline, so that a conversion pays only the check that it is built.
  static const DateSpeller& Russian() {
    static const DateSpeller speller;
    return speller;
  }

  // Spelled afresh, by the rules. Empty for a day outside [1:31]; a year
  // outside [1000:2999] is left to the caller (it has no words here).
  static void SpellDay(const WordStore& words, Ending ending, int day, std::string& out);
  static void SpellYear(const WordStore& words, int year, std::string& out);

  // Looked up: empty for a day outside [1:31] or a year outside
  // [kFirstSpelledYear:kLastSpelledYear].
  std::string_view Day(Ending ending, int day) const noexcept {
    if (day < 1 || day > 31) return {};
    return days_[ending == Ending::Genitive ? 1 : 0][static_cast<std::size_t>(day)];
  }
  std::string_view Year(int year) const noexcept {
    if (year < kFirstSpelledYear || year > kLastSpelledYear) return {};
    return years_[static_cast<std::size_t>(year - kFirstSpelledYear)];
  }
  // The genitive month name, empty outside [1:12].
  std::string_view Month(int month) const noexcept {
    return month >= 1 && month <= 12 ? months_[static_cast<std::size_t>(month)]
                                     : std::string_view();
  }

  // Whole phrases, for assembling a date in two pieces: the day and the
  // month with the space after each, "тринадцатое апреля ", empty outside
  // [1:31] x [1:12]; and the year followed by " года", empty where Year is.
  std::string_view DayMonth(Ending ending, int day, int month) const noexcept {
    if (day < 1 || day > 31 || month < 1 || month > 12) return {};
    return dayMonths_[ending == Ending::Genitive ? 1 : 0][static_cast<std::size_t>(day)]
                     [static_cast<std::size_t>(month)];
  }
  std::string_view YearGoda(int year) const noexcept {
    if (year < kFirstSpelledYear || year > kLastSpelledYear) return {};
    return yearsGoda_[static_cast<std::size_t>(year - kFirstSpelledYear)];
  }

  static constexpr int kFirstSpelledYear = 1900;
  static constexpr int kLastSpelledYear = 2099;

 private:
  DateSpeller();
  std::array<std::string_view, 13> months_{};
  std::array<std::array<std::string, 32>, 2> days_;
  std::array<std::string, kLastSpelledYear - kFirstSpelledYear + 1> years_;
  // Views into phrases_, which holds every phrase one after another.
  std::string phrases_;
  std::array<std::array<std::array<std::string_view, 13>, 32>, 2> dayMonths_{};
  std::array<std::string_view, kLastSpelledYear - kFirstSpelledYear + 1> yearsGoda_{};
};

}  // namespace tesmira
