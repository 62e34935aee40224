#include "app/cli/cli.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#ifdef _WIN32
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#else
#include <unistd.h>

#include "base/file_posix.h"
#endif

#include "base/version.h"
#include "engine/conversion.h"
#include "engine/cp1251.h"
#include "window/option_table.h"
#include "window/settings.h"

namespace tesmira::cli {
namespace {

constexpr std::string_view kHelpHead =
    "Использование: tesmira-cli [ПАРАМЕТР...] [ДАТА...]\n"
    "\n"
    "Записывает дату прописью: 13.04.1999 -> тринадцатое апреля тысяча девятьсот\n"
    "девяносто девятого года. Каждая ДАТА преобразуется так, как если бы её ввели\n"
    "в поле \"Ввод даты\" и нажали Enter. Без ДАТЫ читается стандартный ввод, одна\n"
    "дата в строке (пробелы в начале и в конце строки - часть текста).\n"
    "Даты обрабатываются одна за другой в одном сеансе, как в окне программы:\n"
    "для одного года числовая дата берёт день и месяц предыдущей даты.\n"
    "\n"
    "Формы ввода:\n"
    "  день, месяц и год через точку, запятую, |, /, \\ или пробел: 13.04.1999,\n"
    "  13/04/1999, 13 04 1999; месяц числом или названием (можно частью): 13 апр 1999;\n"
    "  только год из четырёх цифр: 1999. Годы от 1900 до 2099.\n"
    "  Как в документах: «13» апреля 1999 г., 13.04.1999г., 13 апреля 1999 года,\n"
    "  1999-04-13.\n"
    "\n"
    "Параметры:\n"
    "  --ending=neuter|genitive  окончание дня: \"- ое\" (по умолчанию) или \"- ого\"\n";
// Then a line for each option's flag, from the option table.
constexpr std::string_view kHelpTail =
    "  --settings=ФАЙЛ           параметры и окончание из файла настроек программы;\n"
    "                            параметры после него их уточняют\n"
    "  --help                    эта справка\n"
    "  --version                 версия\n"
    "\n"
    "Вывод: по строке на каждую дату. Строка, которую не удалось преобразовать,\n"
    "даёт пустую строку в выводе и сообщение \"line N: ...\" в потоке ошибок.\n"
    "Код выхода: 0 - все даты преобразованы, 1 - есть ошибки, 2 - неверный вызов.\n"
    "\n"
    "Примеры:\n"
    "  tesmira-cli --ending=genitive 13.04.1999\n"
    "    тринадцатого апреля тысяча девятьсот девяносто девятого года\n"
    "  printf '1999\\n' | tesmira-cli --insert-one --capital-first\n"
    "    Одна тысяча девятьсот девяносто девятого года\n";

constexpr std::string_view kHint = "см. tesmira-cli --help";
constexpr char kWriteFailed[] = "не удалось записать результат";

struct Invocation {
  OptionSet options = DefaultOutputOptions();
  Ending ending = Ending::Neuter;
  std::vector<std::string> dates;
  bool help = false;
  bool version = false;
};

// A usage problem: the message is printed with a hint, exit code 2.
struct UsageError {
  std::string message;
};

// The settings file named by --settings: the file's bytes, or why they
// cannot be had. Only a regular file of a settings file's size is read, and
// nothing waits: a FIFO or a device in its place is refused at once.
std::variant<std::string, std::string_view> ReadSettingsFile(const std::string& path) {
#ifdef _WIN32
  std::error_code error;
  const std::filesystem::path file(std::u8string(path.begin(), path.end()));  // UTF-8
  if (!std::filesystem::is_regular_file(file, error)) {
    return std::filesystem::exists(file, error) ? kSettingsNotAFile : std::string_view{};
  }
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error || size > kMaxSettingsFileBytes) return kSettingsTooLarge;
  std::FILE* f = _wfopen(file.c_str(), L"rb");
  if (f == nullptr) return kSettingsNoRights;
  std::string content(kMaxSettingsFileBytes + 1, '\0');
  content.resize(std::fread(content.data(), 1, content.size(), f));
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return kSettingsReadFailed;
  if (content.size() > kMaxSettingsFileBytes) return kSettingsTooLarge;
  return content;
#else
  SmallFile file = ReadSmallFile(path, kMaxSettingsFileBytes);
  switch (file.state) {
    case FileState::Read:
      return std::move(file.content);
    case FileState::Missing:
      return std::string_view{};
    case FileState::NotRegular:
      return kSettingsNotAFile;
    case FileState::TooLarge:
      return kSettingsTooLarge;
    case FileState::Unreadable:
      break;
  }
  return file.error == EACCES || file.error == EPERM ? kSettingsNoRights : kSettingsReadFailed;
#endif
}

std::variant<Invocation, UsageError> ParseArgs(const std::vector<std::string>& args);

// The option whose flag `arg` is ("--day-num"), and the value it sets: an
// option that is on by default is switched off by "--no-" + its flag.
std::optional<std::pair<const OptionRow*, bool>> FindFlag(std::string_view arg) {
  for (const OptionRow& row : kOptionRows) {
    if (row.cliFlag.empty() || row.output == nullptr) continue;
    if (arg == row.cliFlag) return std::pair{&row, true};
    if (row.byDefault && arg.starts_with("--no-") && arg.substr(5) == row.cliFlag.substr(2)) {
      return std::pair{&row, false};
    }
  }
  return std::nullopt;
}

std::string HelpText() {
  std::string text(kHelpHead);
  const auto line = [&text](std::string_view flag, std::string_view help) {
    text.append("  ").append(flag);
    // The help column starts where it does for "--ending=neuter|genitive  ".
    const std::size_t width = std::string_view("--ending=neuter|genitive  ").size();
    text.append(flag.size() < width ? width - flag.size() : 1, ' ');
    text.append(help).append("\n");
  };
  for (const OptionRow& row : kOptionRows) {
    if (row.cliFlag.empty()) continue;
    if (!row.byDefault) {
      line(row.cliFlag, row.cliHelp);
      continue;
    }
    line(row.cliFlag, std::string(row.cliHelp) + " (по умолчанию)");
    line("--no-" + std::string(row.cliFlag.substr(2)), row.cliHelpOff);
  }
  text.append(kHelpTail);
  return text;
}

std::variant<Invocation, UsageError> ParseArgs(const std::vector<std::string>& args) {
  Invocation inv;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    const std::string_view a = arg;
    if (optionsEnded || a.size() < 2 || a.substr(0, 2) != "--") {
      inv.dates.push_back(arg);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
    } else if (a == "--help") {
      inv.help = true;
    } else if (a == "--version") {
      inv.version = true;
    } else if (a.starts_with("--ending=")) {
      const std::string_view value = a.substr(9);
      if (value == "neuter") {
        inv.ending = Ending::Neuter;
      } else if (value == "genitive") {
        inv.ending = Ending::Genitive;
      } else {
        return UsageError{"неизвестное окончание '" + std::string(value) +
                          "' (допустимо: neuter, genitive)"};
      }
    } else if (a.starts_with("--settings=")) {
      const std::string path(a.substr(11));
      auto content = ReadSettingsFile(path);
      if (const auto* why = std::get_if<std::string_view>(&content)) {
        std::string message = "не удалось прочитать файл настроек '" + path + "'";
        if (!why->empty()) message.append(" (").append(*why).append(")");
        return UsageError{std::move(message)};
      }
      const Settings settings = ParseSettings(std::get<std::string>(content));
      inv.options = settings.options;
      inv.ending = settings.idEnding == 1 ? Ending::Genitive : Ending::Neuter;
    } else if (const auto flag = FindFlag(a)) {
      inv.options.*flag->first->output = flag->second;
    } else {
      return UsageError{"неизвестный параметр '" + arg + "'"};
    }
  }
  inv.options.clipboard = false;  // the command line has no clipboard
  return inv;
}

// Standard output, gathered in one buffer and written in large blocks. It is
// written out whenever the program is about to wait for more input, and
// before a message goes to standard error, so an answer never waits behind
// the next line of input and the two streams keep their order on a terminal.
class Output {
 public:
  static constexpr std::size_t kBlock = 64 * 1024;

  explicit Output(std::FILE* out) : out_(out) { buffer_.reserve(kBlock + 256); }
  ~Output() { Flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Line(std::string_view text) {
    buffer_.append(text);
    buffer_.push_back('\n');
    if (buffer_.size() >= kBlock) Flush();
  }
  void Text(std::string_view text) { buffer_.append(text); }
  void Flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size()) {
      Failed();
    }
    buffer_.clear();
    if (std::fflush(out_) != 0) Failed();
  }
  // The error of the first write that failed (a full disk, a closed
  // descriptor); 0 while all went out.
  int error() const noexcept { return error_; }

 private:
  void Failed() {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
  }

  std::FILE* out_;
  std::string buffer_;
  int error_ = 0;
};

// One run's conversions over one state, as the window makes them: each text
// as typed into the field, with the same options.
class Session {
 public:
  Session(const OptionSet& options, Ending ending, Output& out, std::FILE* err)
      : options_(options), out_(out), err_(err) {
    state_.ending = ending;
    state_.inputSource = InputSource::TextField;
    StartWithToday();
  }

  // Converts one date; false when it failed.
  bool Convert(std::string_view text) {
    ++number_;
    if (text.size() > kLongestDateText) return TooLong(text.substr(0, kQuoted));
    if (!IsValidUtf8(text)) return Fail("текст не в кодировке UTF-8");
    const ConversionResult result = ConvertDate(state_, {.text = text, .options = options_});
    switch (result.outcome) {
      case Outcome::Converted:
        break;
      case Outcome::Rejected: {
        std::string joined;
        for (const std::string& message : result.messages) {
          if (!joined.empty()) joined += "; ";
          joined += message;
        }
        return Fail(joined);
      }
      case Outcome::NotAnInteger:
        return Fail(result.failure);
    }
    out_.Line(result.text);
    return true;
  }

 private:
  // The window converts today's date at start-up; a session begins likewise,
  // with nothing shown, so a bare year first gets today's day and month.
  void StartWithToday() {
    const auto today = std::chrono::year_month_day(
        std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
    const std::string text = std::to_string(static_cast<unsigned>(today.day())) + "." +
                             std::to_string(static_cast<unsigned>(today.month())) + "." +
                             std::to_string(static_cast<int>(today.year()));
    (void)ConvertDate(state_, {.text = text, .options = options_});  // today always converts
  }

  // A text longer than any date, of which `start` is the beginning.
  bool TooLong(std::string_view start) {
    std::string why = "не дата: строка длиннее " + std::to_string(kLongestDateText) + " байт («";
    // Cut where no character is cut in two.
    while (!start.empty() && !IsValidUtf8(start)) start.remove_suffix(1);
    why.append(start).append("…»)");
    return Fail(why);
  }
  static constexpr std::size_t kQuoted = 40;

  bool Fail(std::string_view why) {
    out_.Line({});
    out_.Flush();
    std::fprintf(err_, "line %d: %.*s\n", number_, static_cast<int>(why.size()), why.data());
    return false;
  }

  ConversionState state_;
  OptionSet options_;
  Output& out_;
  std::FILE* err_;
  int number_ = 0;
};

// Up to `size` bytes of whatever input is there, waiting only while there is
// none yet (so a line typed or piped in is answered at once); 0 at the end of
// input, -1 on an error (errno says which).
long ReadSome(std::FILE* in, char* to, std::size_t size) {
  const int fd = fileno(in);
  if (fd < 0) {
    const std::size_t n = std::fread(to, 1, size, in);
    return n > 0 ? static_cast<long>(n) : (std::ferror(in) ? -1 : 0);
  }
#ifdef _WIN32
  const int n = _read(fd, to, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
#else
  ssize_t n;
  do {
    n = ::read(fd, to, size);
  } while (n < 0 && errno == EINTR);
#endif
  return static_cast<long>(n);
}

// The lines of an input, read in large blocks; each line is a view into the
// block, valid until the next call. A line longer than any date is given as
// its first kLongestDateText + 1 bytes, and the rest is read past without
// being kept: memory stays the same whatever the input.
class LineReader {
 public:
  LineReader(std::FILE* in, Output& out) : in_(in), out_(out), buffer_(Output::kBlock) {}

  // The next line without its line end (LF or CR LF); false at end of input
  // or on a read error (see error()).
  bool Next(std::string_view& line) {
    for (;;) {
      const char* first = buffer_.data() + begin_;
      const std::size_t available = end_ - begin_;
      if (const void* lf = available != 0 ? std::memchr(first, '\n', available) : nullptr) {
        const auto length = static_cast<std::size_t>(static_cast<const char*>(lf) - first);
        line = skipping_ ? std::string_view(longStart_) : WithoutCr(first, length);
        skipping_ = false;
        begin_ += length + 1;
        return true;
      }
      if (ended_) {
        if (skipping_) {
          skipping_ = false;
          begin_ = end_;
          line = longStart_;
          return true;
        }
        if (available == 0) return false;
        line = WithoutCr(first, available);  // the last line has no line end
        begin_ = end_;
        return true;
      }
      if (!skipping_ && available > kLongestDateText) {
        longStart_.assign(first, kLongestDateText + 1);
        skipping_ = true;
      }
      if (skipping_) begin_ = end_;  // what is past the start goes unread
      Refill();
    }
  }

  // The error that ended the input early; 0 for none.
  int error() const noexcept { return error_; }

 private:
  static std::string_view WithoutCr(const char* text, std::size_t length) {
    if (length != 0 && text[length - 1] == '\r') --length;
    return std::string_view(text, length);
  }

  // Moves the unfinished line to the front and reads more behind it.
  void Refill() {
    const std::size_t kept = end_ - begin_;
    if (kept != 0 && begin_ != 0) std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
    begin_ = 0;
    end_ = kept;
    out_.Flush();  // the answers so far, before waiting for more
    const long n = ReadSome(in_, buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0) error_ = errno != 0 ? errno : EIO;
    if (n <= 0) ended_ = true;
    if (n > 0) end_ += static_cast<std::size_t>(n);
  }

  std::FILE* in_;
  Output& out_;
  std::vector<char> buffer_;  // never grows: a kept line is at most a date long
  std::size_t begin_ = 0, end_ = 0;
  bool ended_ = false;
  bool skipping_ = false;  // inside a line too long for a date
  std::string longStart_;  // its beginning
  int error_ = 0;
};

}  // namespace

int Run(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err) {
  auto parsed = ParseArgs(args);
  if (const auto* usage = std::get_if<UsageError>(&parsed)) {
    std::fprintf(err, "tesmira-cli: %s; %.*s\n", usage->message.c_str(),
                 static_cast<int>(kHint.size()), kHint.data());
    return kUsageError;
  }
  const Invocation& inv = std::get<Invocation>(parsed);
  // Words a script never got are a failure like any other: a full disk, a
  // closed standard output, an input that cannot be read.
  const auto failed = [err](const char* what, int error) {
    std::fprintf(err, "tesmira-cli: %s: %s\n", what, std::strerror(error));
    return kSomeFailed;
  };
  Output output(out);
  if (inv.help) {
    output.Text(HelpText());
  } else if (inv.version) {
    output.Text("tesmira-cli " TESMIRA_VERSION_STRING "\n" TESMIRA_VERSION_NOTICE);
  }
  if (inv.help || inv.version) {
    output.Flush();
    return output.error() != 0 ? failed(kWriteFailed, output.error()) : kAllConverted;
  }

  Session session(inv.options, inv.ending, output, err);
  bool allConverted = true;
  int readError = 0;
  if (!inv.dates.empty()) {
    for (const std::string& date : inv.dates) allConverted &= session.Convert(date);
  } else {
    LineReader lines(in, output);
    for (std::string_view line; lines.Next(line);) allConverted &= session.Convert(line);
    readError = lines.error();
  }
  output.Flush();
  if (output.error() != 0) return failed(kWriteFailed, output.error());
  if (readError != 0) return failed("не удалось прочитать стандартный ввод", readError);
  return allConverted ? kAllConverted : kSomeFailed;
}

}  // namespace tesmira::cli
