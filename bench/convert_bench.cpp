// tesmira-bench: how fast a date turns into words, next to the obvious
// alternative.
//
// Side by side, over every date from 01.01.1900 to 31.12.2099 (73,049 dates):
//
//   BM_ConvertDate           the whole ConvertDate: "13.04.1999" as typed into
//                            the text field, parsed, checked, spelled, options
//                            applied, the result handed back;
//   BM_IcuWords              the words alone, made with ICU: two rule-based
//                            spellout formatters for Russian (day, year) and
//                            the genitive month names of ICU's date symbols;
//   BM_TableLookupBaseline   the same words as ICU's, looked up in tables
//                            filled beforehand and concatenated, for scale.
//
// BM_LongLine feeds one 64 KB and one 1 MB line of a few shapes to ConvertDate;
// with linear cost the 1 MB line takes about 16 times as long.
//
// Time on a shared machine is noisy, so the binary also has a mode for
// counting instructions under callgrind (scripts/bench.sh drives it):
//
//   tesmira-bench --count-instructions=ours|icu|table|none [--passes=N]
//   tesmira-bench --count-instructions=line --shape=0..3 --bytes=N [--passes=N]
//
// sets everything up, makes one warm-up pass over all dates (or one
// conversion of the line), then N passes (default 1) inside
// tesmira_bench_counted_passes(), the function that
// `valgrind --tool=callgrind --toggle-collect=tesmira_bench_counted_passes`
// counts, and exits. "none" does the setup only. Counting that function
// agrees with subtracting a one-pass run from a two-pass run to within a few
// instructions.
#include <benchmark/benchmark.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/conversion.h"
#include "engine/options.h"
#include "window/option_table.h"

namespace {

using tesmira::ConversionState;
using tesmira::OptionSet;

constexpr std::int64_t kDateCount = 73049;  // 01.01.1900 .. 31.12.2099

struct Date {
  int day;
  int month;
  int year;
};

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

const std::vector<Date>& AllDates() {
  static const std::vector<Date> dates = [] {
    std::vector<Date> v;
    v.reserve(kDateCount);
    for (int y = 1900; y <= 2099; ++y) {
      for (int m = 1; m <= 12; ++m) {
        for (int d = 1; d <= DaysInMonth(m, y); ++d) v.push_back({d, m, y});
      }
    }
    if (static_cast<std::int64_t>(v.size()) != kDateCount) std::abort();
    return v;
  }();
  return dates;
}

// "dd.mm.yyyy", as typed.
const std::vector<std::string>& AllInputs() {
  static const std::vector<std::string> inputs = [] {
    std::vector<std::string> v;
    v.reserve(AllDates().size());
    char buf[16];
    for (const Date& d : AllDates()) {
      std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day, d.month, d.year);
      v.emplace_back(buf);
    }
    return v;
  }();
  return inputs;
}

// ConvertDate as the window calls it: typed text, the option boxes at the
// program's defaults (the clipboard and " года" on), one state throughout.
struct Ours {
  ConversionState state;
  OptionSet options = tesmira::DefaultOutputOptions();

  Ours() { state.inputSource = tesmira::InputSource::TextField; }

  tesmira::ConversionResult Result(std::string_view text) {
    return tesmira::ConvertDate(state, {.text = text, .options = options});
  }
  tesmira::Outcome Convert(std::string_view text) {
    const tesmira::ConversionResult result = Result(text);
    benchmark::DoNotOptimize(result.text.data());
    benchmark::DoNotOptimize(result.toClipboard);
    return result.outcome;
  }
};

void Check(UErrorCode status, const char* what) {
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "ICU: %s failed: %s\n", what, u_errorName(status));
    std::exit(1);
  }
}

// The words of a date with ICU, built once and reused; Spell leaves UTF-8 in
// `out`.
class IcuWords {
 public:
  IcuWords() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale ru("ru");
    day_ = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, ru, status);
    Check(status, "RuleBasedNumberFormat (day)");
    day_->setDefaultRuleSet(u"%spellout-ordinal-neuter", status);
    Check(status, "setDefaultRuleSet(%spellout-ordinal-neuter)");
    year_ = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, ru, status);
    Check(status, "RuleBasedNumberFormat (year)");
    year_->setDefaultRuleSet(u"%spellout-ordinal-masculine-genitive", status);
    Check(status, "setDefaultRuleSet(%spellout-ordinal-masculine-genitive)");

    const icu::DateFormatSymbols symbols(ru, status);
    Check(status, "DateFormatSymbols");
    std::int32_t count = 0;
    const icu::UnicodeString* months =
        symbols.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
    if (count < 12) {
      std::fprintf(stderr, "ICU: %d month names\n", count);
      std::exit(1);
    }
    for (int i = 0; i < 12; ++i) months_[i] = months[i];
  }

  void Spell(const Date& d, std::string& out) {
    text_.remove();
    day_->format(static_cast<std::int32_t>(d.day), text_);
    text_.append(u' ');
    text_.append(months_[d.month - 1]);
    text_.append(u' ');
    year_->format(static_cast<std::int32_t>(d.year), text_);
    out.clear();
    text_.toUTF8String(out);
  }

 private:
  std::unique_ptr<icu::RuleBasedNumberFormat> day_, year_;
  icu::UnicodeString months_[12];
  icu::UnicodeString text_;
};

// ICU's words, looked up: the day, month and year words filled in advance.
class TableWords {
 public:
  TableWords() {
    IcuWords icu;
    std::string s;
    auto piece = [&](const Date& d, int which) {
      icu.Spell(d, s);
      const std::size_t first = s.find(' ');
      const std::size_t second = s.find(' ', first + 1);
      if (which == 0) return s.substr(0, first);
      if (which == 1) return s.substr(first + 1, second - first - 1);
      return s.substr(second + 1);
    };
    for (int d = 1; d <= 31; ++d) days_[d] = piece({d, 1, 1900}, 0);
    for (int m = 1; m <= 12; ++m) months_[m] = piece({1, m, 1900}, 1);
    for (int y = 1900; y <= 2099; ++y) years_[y - 1900] = piece({1, 1, y}, 2);
  }

  void Spell(const Date& d, std::string& out) const {
    out.clear();
    out += days_[d.day];
    out += ' ';
    out += months_[d.month];
    out += ' ';
    out += years_[d.year - 1900];
  }

 private:
  std::string days_[32];
  std::string months_[13];
  std::string years_[200];
};

// Per-date figures: one iteration is one pass over all dates.
void SetPerDateCounters(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kDateCount);
  // Dates per second, inverted: seconds per date (the console shows "ns").
  state.counters["per_date"] = benchmark::Counter(
      static_cast<double>(kDateCount),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ConvertDate(benchmark::State& state) {
  const std::vector<std::string>& inputs = AllInputs();
  Ours ours;
  std::int64_t rejected = 0;
  for (auto _ : state) {
    for (const std::string& text : inputs) {
      if (ours.Convert(text) != tesmira::Outcome::Converted) ++rejected;
    }
  }
  if (rejected != 0) state.SkipWithError("some dates were rejected");
  SetPerDateCounters(state);
}
BENCHMARK(BM_ConvertDate)->Unit(benchmark::kMillisecond);

void BM_IcuWords(benchmark::State& state) {
  const std::vector<Date>& dates = AllDates();
  IcuWords icu;
  std::string out;
  for (auto _ : state) {
    for (const Date& d : dates) {
      icu.Spell(d, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  SetPerDateCounters(state);
}
BENCHMARK(BM_IcuWords)->Unit(benchmark::kMillisecond);

void BM_TableLookupBaseline(benchmark::State& state) {
  const std::vector<Date>& dates = AllDates();
  const TableWords table;
  std::string out;
  for (auto _ : state) {
    for (const Date& d : dates) {
      table.Spell(d, out);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
  }
  SetPerDateCounters(state);
}
BENCHMARK(BM_TableLookupBaseline)->Unit(benchmark::kMillisecond);

enum LineShape : std::int64_t { kSpaces, kPieces, kDigits, kSpacedDigits };

std::string MakeLine(LineShape shape, std::size_t size) {
  std::string line;
  line.reserve(size);
  switch (shape) {
    case kSpaces:  // collapses to nothing
      line.assign(size, ' ');
      break;
    case kPieces:  // "1.1.1.1...": a split into size / 2 pieces
      while (line.size() < size) line += "1.";
      break;
    case kDigits:  // one run of digits: a single piece that is no date
      line.assign(size, '1');
      break;
    case kSpacedDigits:  // "1  2  3 ...": runs of spaces between short pieces
      for (int i = 0; line.size() < size; ++i) {
        line += static_cast<char>('0' + i % 10);
        line += "  ";
      }
      break;
  }
  line.resize(size);
  return line;
}

const char* ShapeName(LineShape shape) {
  switch (shape) {
    case kSpaces:
      return "spaces";
    case kPieces:
      return "1.1.1...";
    case kDigits:
      return "digits";
    case kSpacedDigits:
      return "1  2  3...";
  }
  return "?";
}

// A line that is no date: every conversion is rejected with a message, or
// ends on a piece that is no integer; both are the normal ends here.
void BM_LongLine(benchmark::State& state) {
  const auto shape = static_cast<LineShape>(state.range(0));
  const auto size = static_cast<std::size_t>(state.range(1));
  const std::string line = MakeLine(shape, size);
  Ours ours;
  std::int64_t converted = 0, rejected = 0, notAnInteger = 0;
  for (auto _ : state) {
    switch (ours.Convert(line)) {
      case tesmira::Outcome::Converted:
        ++converted;
        break;
      case tesmira::Outcome::Rejected:
        ++rejected;
        break;
      case tesmira::Outcome::NotAnInteger:
        ++notAnInteger;
        break;
    }
  }
  state.SetBytesProcessed(state.iterations() * state.range(1));
  state.SetLabel(std::string(ShapeName(shape)) + (converted ? ", converted" : "") +
                 (rejected ? ", rejected" : "") + (notAnInteger ? ", not an integer" : ""));
}
BENCHMARK(BM_LongLine)
    ->ArgNames({"shape", "bytes"})
    ->ArgsProduct({{kSpaces, kPieces, kDigits, kSpacedDigits}, {64 << 10, 1 << 20}})
    ->Unit(benchmark::kMillisecond);

// Once, before anything is measured: both sides spell a known date, and
// ConvertDate spells it right.
bool SanityCheck() {
  IcuWords icu;
  std::string words;
  icu.Spell({13, 4, 1999}, words);
  std::fprintf(stderr, "ICU words for 13.04.1999:   %s\n", words.c_str());

  Ours ours;
  const tesmira::ConversionResult result = ours.Result("13.04.1999");
  if (result.outcome == tesmira::Outcome::Rejected) {
    std::fprintf(stderr, "ConvertDate message: %s\n", result.MessageBoxText().c_str());
  } else if (result.outcome == tesmira::Outcome::NotAnInteger) {
    std::fprintf(stderr, "ConvertDate failure: %.*s\n", static_cast<int>(result.failure.size()),
                 result.failure.data());
  }
  std::fprintf(stderr, "ConvertDate for 13.04.1999: %.*s\n", static_cast<int>(result.text.size()),
               result.text.data());
  constexpr std::string_view kExpected =
      "тринадцатое апреля тысяча девятьсот девяносто девятого года";
  if (result.outcome != tesmira::Outcome::Converted || result.text != kExpected) {
    std::fprintf(stderr, "ConvertDate: expected \"%.*s\"\n", static_cast<int>(kExpected.size()),
                 kExpected.data());
    return false;
  }
  return true;
}

// --- instruction counting ---------------------------------------------------

enum class Side { None, Ours, Icu, Table, Line };

struct Sides {
  Ours ours;
  IcuWords icu;
  TableWords table;
  std::string out;
  std::string line;
  std::int64_t rejected = 0;
};

void OnePass(Side side, Sides& s) {
  switch (side) {
    case Side::None:
      break;
    case Side::Ours:
      for (const std::string& text : AllInputs()) {
        if (s.ours.Convert(text) != tesmira::Outcome::Converted) ++s.rejected;
      }
      break;
    case Side::Icu:
      for (const Date& d : AllDates()) {
        s.icu.Spell(d, s.out);
        benchmark::DoNotOptimize(s.out.data());
      }
      break;
    case Side::Table:
      for (const Date& d : AllDates()) {
        s.table.Spell(d, s.out);
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
      }
      break;
    case Side::Line:
      s.ours.Convert(s.line);
      break;
  }
}

}  // namespace

// Not inlined and not mangled, so that callgrind's --toggle-collect can name it.
extern "C" __attribute__((noinline)) void tesmira_bench_counted_passes(int side, int passes,
                                                                       void* sides) {
  for (int i = 0; i < passes; ++i) OnePass(static_cast<Side>(side), *static_cast<Sides*>(sides));
}

namespace {

struct CountRequest {
  std::string_view side;
  int passes = 1;
  std::int64_t shape = kPieces;  // for "line"
  std::int64_t bytes = 1 << 20;  // for "line"
};

int CountInstructions(const CountRequest& request) {
  Side side;
  if (request.side == "none") {
    side = Side::None;
  } else if (request.side == "ours") {
    side = Side::Ours;
  } else if (request.side == "icu") {
    side = Side::Icu;
  } else if (request.side == "table") {
    side = Side::Table;
  } else if (request.side == "line") {
    side = Side::Line;
  } else {
    std::fprintf(stderr, "--count-instructions: ours, icu, table, line or none\n");
    return 2;
  }
  (void)AllDates();
  (void)AllInputs();
  Sides sides;
  if (side == Side::Line) {
    sides.line =
        MakeLine(static_cast<LineShape>(request.shape), static_cast<std::size_t>(request.bytes));
  }
  OnePass(side, sides);  // warm-up: first-use initialisation stays out of the count
  tesmira_bench_counted_passes(static_cast<int>(side), request.passes, &sides);
  if (sides.rejected != 0) {
    std::fprintf(stderr, "%lld conversions were rejected\n",
                 static_cast<long long>(sides.rejected));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CountRequest count;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&](std::string_view flag) { return argv[i] + flag.size(); };
    if (arg.starts_with("--count-instructions=")) {
      count.side = value("--count-instructions=");
    } else if (arg.starts_with("--passes=")) {
      count.passes = std::atoi(value("--passes="));
    } else if (arg.starts_with("--shape=")) {
      count.shape = std::atoll(value("--shape="));
    } else if (arg.starts_with("--bytes=")) {
      count.bytes = std::atoll(value("--bytes="));
    }
  }
  if (!count.side.empty()) return CountInstructions(count);

  if (!SanityCheck()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
