/*
 * Spells days and years as Russian words and fills the lookup tables that the accessors in the
 * header read. The constructor first spells the single days and years through SpellDay and
 * SpellYear, then joins those words with the month names into one shared buffer. The phrase tables
 * are views into that buffer, so it must not change once they are set.
 */
#include "engine/date_speller.h"

namespace tesmira {

DateSpeller::DateSpeller() {
  const WordStore& words = WordStore::Russian();
  for (int month = 1; month <= 12; ++month) {
    months_[static_cast<std::size_t>(month)] = words.MonthGenitive(month);
  }
  for (const Ending ending : {Ending::Neuter, Ending::Genitive}) {
    for (int day = 1; day <= 31; ++day) {
      // The ending's numeric value picks the row here, so it has to agree with Day and DayMonth,
      // which read row 1 for Genitive and row 0 otherwise.
      SpellDay(words, ending, day,
               days_[static_cast<std::size_t>(ending)][static_cast<std::size_t>(day)]);
    }
  }
  for (int year = kFirstSpelledYear; year <= kLastSpelledYear; ++year) {
    const auto i = static_cast<std::size_t>(year - kFirstSpelledYear);
    SpellYear(words, year, years_[i]);
  }

  // The phrases are laid out first and viewed once phrases_ no longer grows.
  struct Span {
    std::size_t offset, length;
  };
  const auto add = [this](std::string_view a, std::string_view b, std::string_view c,
                          std::string_view d) {
    // An offset stays valid when an append reallocates the buffer, which a pointer or view would
    // not.
    const std::size_t offset = phrases_.size();
    phrases_.append(a).append(b).append(c).append(d);
    return Span{offset, phrases_.size() - offset};
  };
  std::array<std::array<std::array<Span, 13>, 32>, 2> dayMonths{};
  std::array<Span, kLastSpelledYear - kFirstSpelledYear + 1> yearsGoda{};
  for (std::size_t ending = 0; ending < 2; ++ending) {
    for (std::size_t day = 1; day <= 31; ++day) {
      for (std::size_t month = 1; month <= 12; ++month) {
        dayMonths[ending][day][month] = add(days_[ending][day], " ", months_[month], " ");
      }
    }
  }
  for (std::size_t i = 0; i < years_.size(); ++i) yearsGoda[i] = add(years_[i], " года", "", "");
  const auto view = [this](Span span) {
    return std::string_view(phrases_.data() + span.offset, span.length);
  };
  for (std::size_t ending = 0; ending < 2; ++ending) {
    for (std::size_t day = 1; day <= 31; ++day) {
      for (std::size_t month = 1; month <= 12; ++month) {
        dayMonths_[ending][day][month] = view(dayMonths[ending][day][month]);
      }
    }
  }
  for (std::size_t i = 0; i < years_.size(); ++i) yearsGoda_[i] = view(yearsGoda[i]);
}

void DateSpeller::SpellDay(const WordStore& words, Ending ending, int day, std::string& out) {
  out.clear();
  if (day >= 1 && day <= 20) {
    out.append(words.Ordinal(ending, day));
  } else if (day >= 21 && day <= 29) {
    // Only the last word is an ordinal and takes the ending: 21 gives tens 2 and ordinal 1.
    out.append(words.TensCardinal(2)).append(" ").append(words.Ordinal(ending, day - 20));
  } else if (day == 30) {
    out.append(words.Ordinal(ending, 30));
  } else if (day == 31) {
    out.append(words.TensCardinal(3)).append(" ").append(words.Ordinal(ending, 1));
  }
}

void DateSpeller::SpellYear(const WordStore& words, int year, std::string& out) {
  out.clear();
  if (year < 1000 || year > 2999) return;
  // The general path would stop after the thousands word, because hundreds, tens and units are all
  // zero.
  if (year == 2000) {
    out.append(words.Year2000());
    return;
  }
  const int hundreds = year / 100 % 10;
  const int tens = year / 10 % 10;
  const int units = year % 10;
  out.append(words.Thousands(year / 1000));
  if (hundreds != 0) {
    out.push_back(' ');
    // The last nonzero part carries the ordinal: 1900 ends in ordinal hundreds, while 1999 takes
    // cardinal hundreds and goes on.
    out.append(tens == 0 && units == 0 ? words.HundredsOrdinal(hundreds)
                                       : words.HundredsCardinal(hundreds));
  }
  if (tens == 0 && units == 0) return;
  out.push_back(' ');
  if (tens == 0) {
    out.append(words.Ordinal(Ending::Genitive, units));
  } else if (tens == 1) {
    // Ten to nineteen are single words, so 2013 looks up ordinal 13 rather than joining tens and
    // units.
    out.append(words.Ordinal(Ending::Genitive, 10 + units));
  } else if (units == 0) {
    out.append(words.TensOrdinal(tens));
  } else {
    out.append(words.TensCardinal(tens)).append(" ").append(words.Ordinal(Ending::Genitive, units));
  }
}

}  // namespace tesmira
