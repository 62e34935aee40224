// tesmira-cli as scripts use it: arguments, a standard-input session, exit
// codes, and input that is not UTF-8.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"

namespace {

// Runs the command-line program as a child process through the shell and compares its exit status,
// standard output and standard error with the exact text expected. A test hands its words and
// input to Cli, or its own redirections to CliWith; both quote the words, send the streams to
// files in the test's folder and read them back into a CliRun. The files keep the same names from
// run to run, so runs within a test must follow one another, while earlier results stay valid as
// copies. The expected status is 0 when everything converts, 1 when a date, the input or the
// output fails, and 2 for a wrong call.
struct CliRun {
  int status = -1;
  std::string out, err;
};

// Inside single quotes the shell takes every character literally except the quote itself, which
// therefore closes the string, stands escaped outside it and opens a new one: it's becomes
// 'it'\''s'. An empty argument becomes '' and so still counts as a word.
std::string Quote(const std::string& arg) {
  std::string q(1, '\'');
  for (char c : arg) {
    if (c == '\'') {
      q.append("'\\''");
    } else {
      q.push_back(c);
    }
  }
  q.push_back('\'');
  return q;
}

using tesmira::testing::FileText;

class CliTest : public tesmira::testing::TempFolderTest {
 protected:
  CliTest() : TempFolderTest("tesmira-cli-test") {}

  CliRun Cli(const std::vector<std::string>& args, const std::string& input = "") {
    // Written even when `input` is empty, so the child reads an empty file and never the test
    // runner's own standard input. The stream is a temporary: it is flushed and closed at the end
    // of this statement, before the child starts.
    std::ofstream(dir_ / "in", std::ios::binary) << input;
    return CliWith(args, " <" + Quote(dir_ / "in"), " >" + Quote(dir_ / "out"));
  }
  // With standard input and output as the shell redirections say.
  CliRun CliWith(const std::vector<std::string>& args, const std::string& inputRedirection,
                 const std::string& outputRedirection) {
    // `outputRedirection` may lead elsewhere (/dev/full, a closed descriptor); without this, the
    // output of an earlier run in the same test would be read as this one's. "err" needs no
    // removal, since each run truncates it.
    std::filesystem::remove(dir_ / "out");
    std::string command = Quote(TESMIRA_CLI_PATH);
    // Only `word` is quoted. The prefix must reach the shell bare, or a redirection would turn
    // into an argument.
    auto add = [&command](std::string_view prefix, const std::string& word) {
      command.append(prefix).append(Quote(word));
    };
    for (const std::string& a : args) add(" ", a);
    command.append(inputRedirection).append(outputRedirection);
    // The space before the 2 matters: without it, " >/dev/full" would run on into a file name
    // ending in 2.
    add(" 2>", dir_ / "err");
    CliRun run;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not an exit code. -1 marks a shell that did not exit
    // normally and equals no status a test expects.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = FileText(dir_ / "out");
    run.err = FileText(dir_ / "err");
    return run;
  }
};

TEST_F(CliTest, ConvertsArguments) {
  const CliRun r = Cli({"13.04.1999"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "тринадцатое апреля тысяча девятьсот девяносто девятого года\n");
  EXPECT_EQ(r.err, "");

  const CliRun g =
      Cli({"--ending=genitive", "--no-insert-year", "--capital-first", "1.1.2001", "31 дек 2099"});
  EXPECT_EQ(g.status, 0);
  EXPECT_EQ(g.out,
            "Первого января две тысячи первого\n"
            "Тридцать первого декабря две тысячи девяносто девятого\n");
}

TEST_F(CliTest, StandardInputIsOneSession) {
  // A bare year takes the day and month of the line before it, and the
  // separator of the last split, even of a line that failed.
  const CliRun r = Cli({"--insert", "--no-insert-year"},
                       "13.04.1999\r\n32/13/1999\n1999\n 13.04.1999\n\nabcd\n13 апр 2001");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "13.4.1999 тринадцатое апреля тысяча девятьсот девяносто девятого\n"
            "\n"
            "13/4/1999 тысяча девятьсот девяносто девятого\n"
            "13.4.1999 тринадцатое апреля тысяча девятьсот девяносто девятого\n"
            "\n"
            "\n"
            "13.4.2001 тринадцатое апреля две тысячи первого\n");
  EXPECT_EQ(r.err,
            "line 2: День должен быть от 1 до 31!; Месяц должен быть от 1 до 12!\n"
            "line 5: Неправильный формат даты!\n"
            "line 6: 'abcd' is not a valid integer value\n");
}

// Dates as they stand in Russian documents, one per line and as arguments.
TEST_F(CliTest, DatesAsDocumentsWriteThem) {
  // \xC2\xA0 is a no-break space in UTF-8. The literal is split after it because a hex escape
  // takes in every hex digit that follows, so the 13 of the date would become part of the escape.
  const CliRun r = Cli({},
                       "«13» апреля 1999 г.\n13.04.1999г.\n1 января 2000 г\n1999-04-13\n"
                       "13.04.1999 Иванов г.\n\xC2\xA0\xC2\xA0"
                       "13 апреля 1999 года\r\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "тринадцатое апреля тысяча девятьсот девяносто девятого года\n"
            "тринадцатое апреля тысяча девятьсот девяносто девятого года\n"
            "первое января двухтысячного года\n"
            "тринадцатое апреля тысяча девятьсот девяносто девятого года\n"
            "\n"
            "тринадцатое апреля тысяча девятьсот девяносто девятого года\n");
  EXPECT_EQ(r.err, "line 5: Неправильный формат даты!\n");
  const CliRun a = Cli({"--insert", "“13” апреля 1999 года."});
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.out, "13.4.1999 тринадцатое апреля тысяча девятьсот девяносто девятого года\n");
}

TEST_F(CliTest, DayPastTheEndOfItsMonthIsAnError) {
  const CliRun r = Cli({}, "30.04.1999\n31.04.1999\n29.02.2001\n31 апр 2100\n29.02.2000\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "тридцатое апреля тысяча девятьсот девяносто девятого года\n"
            "\n"
            "\n"
            "\n"
            "двадцать девятое февраля двухтысячного года\n");
  EXPECT_EQ(r.err,
            "line 2: День должен быть от 1 до 30!\n"
            "line 3: День должен быть от 1 до 28!\n"
            "line 4: День должен быть от 1 до 30!; Год должен быть от 1900 до 2099!\n");

  const CliRun a = Cli({"1.1.2001", "31.04.1999"});
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(a.out, "первое января две тысячи первого года\n\n");
  EXPECT_EQ(a.err, "line 2: День должен быть от 1 до 30!\n");

  // A bare year keeps the day and month of the line before: after 29
  // February only a leap year gives a date that exists.
  const CliRun y = Cli({"--insert", "--no-insert-year"}, "29.2.2000\n1999\n2004\n");
  EXPECT_EQ(y.status, 1);
  // The failed 1999 does not lose the remembered 29 February, so 2004 still finds it.
  EXPECT_EQ(y.out,
            "29.2.2000 двадцать девятое февраля двухтысячного\n"
            "\n"
            "29.2.2004 две тысячи четвертого\n");
  EXPECT_EQ(y.err, "line 2: День должен быть от 1 до 28!\n");
}

// Words a script never gets are an error it can see: a full disk, a closed
// standard output, an input that cannot be read.
TEST_F(CliTest, LostOutputAndUnreadableInputAreErrors) {
  std::ofstream(dir_ / "in", std::ios::binary) << "13.04.1999\n";
  const std::string lines = " <" + Quote(dir_ / "in");
  // `input` and `output` are pasted into the command as shell text, unquoted. /dev/full refuses
  // each write, >&- starts the program with descriptor 1 closed, and a folder opens as input but
  // fails when read.
  const struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string input, output;
    std::string message;
  } rows[] = {
      {"full disk", {"13.04.1999"}, " </dev/null", " >/dev/full",
       "tesmira-cli: не удалось записать результат: No space left on device\n"},
      {"closed output", {"13.04.1999"}, " </dev/null", " >&-",
       "tesmira-cli: не удалось записать результат: Bad file descriptor\n"},
      {"lines to a full disk", {}, lines, " >/dev/full",
       "tesmira-cli: не удалось записать результат: No space left on device\n"},
      {"help to a full disk", {"--help"}, " </dev/null", " >/dev/full",
       "tesmira-cli: не удалось записать результат: No space left on device\n"},
      {"a folder as input", {}, " </", " >/dev/null",
       "tesmira-cli: не удалось прочитать стандартный ввод: Is a directory\n"},
  };
  for (const Row& row : rows) {
    const CliRun r = CliWith(row.args, row.input, row.output);
    EXPECT_EQ(r.status, 1) << row.name;
    EXPECT_EQ(r.err, row.message) << row.name;
  }
}

// A line longer than any date is refused with its beginning quoted, and the
// lines after it convert; an argument as long likewise.
TEST_F(CliTest, TextsLongerThanAnyDateAreRefused) {
  std::string pattern;
  while (pattern.size() < 200000) pattern += "1  2  3 ";
  // The quote holds the first 40 bytes: five times the 8-byte pattern, its last space included.
  const std::string quoted = "«1  2  3 1  2  3 1  2  3 1  2  3 1  2  3 …»";
  const CliRun r = Cli({}, pattern + "\n13.04.1999\n" + std::string(513, '7'));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\nтринадцатое апреля тысяча девятьсот девяносто девятого года\n\n");
  EXPECT_EQ(r.err, "line 1: не дата: строка длиннее 512 байт (" + quoted + ")\n" +
                       "line 3: не дата: строка длиннее 512 байт («" + std::string(40, '7') +
                       "…»)\n");

  // Cyrillic is cut between characters, never inside one.
  std::string cyrillic;
  while (cyrillic.size() < 600) cyrillic += "я";
  // The x shifts the two-byte letters to odd offsets, so a cut at 40 bytes would split one. The
  // quote stops at 39 instead: the x and 19 letters, 38 bytes.
  const CliRun a = Cli({"x" + cyrillic});
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(a.err, "line 1: не дата: строка длиннее 512 байт («x" + std::string(cyrillic, 0, 38) +
                       "…»)\n");
  // 512 bytes is still read as a text (and this one is no date).
  EXPECT_EQ(Cli({std::string(512, '1')}).err.find("длиннее"), std::string::npos);
}

TEST_F(CliTest, BareYearFirstUsesToday) {
  const CliRun r = Cli({"--insert", "--year-num", "--no-insert-year"}, "2001\n");
  EXPECT_EQ(r.status, 0);
  // With no line before it, the year takes the day and month of the current date, so only the end
  // of the output can be foreseen.
  EXPECT_TRUE(r.out.ends_with(".2001 2001\n")) << r.out;
}

TEST_F(CliTest, InvalidUtf8IsAnErrorForItsLineOnly) {
  // The bytes FF and FE occur nowhere in valid UTF-8.
  const CliRun r = Cli({}, "13.04.\xFF\xFE\n1.1.2001\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\nпервое января две тысячи первого года\n");
  EXPECT_EQ(r.err, "line 1: текст не в кодировке UTF-8\n");
}

TEST_F(CliTest, SettingsFileGivesOptionsAndEnding) {
  std::ofstream(dir_ / "tesmira.ini", std::ios::binary)
      << "[Options]\r\nidEnding=1\r\ncapital=1\r\ninsertYear=0\r\ninsert=1\r\nbracketDate=1\r\n";
  const CliRun r =
      Cli({"--settings=" + (dir_ / "tesmira.ini").string(), "--insert-dot", "13.04.1999"});
  EXPECT_EQ(r.status, 0);
  // The genitive, the capitals, the missing year word and the bracketed date come from the file,
  // the final dot from the command line: the two sources add up.
  EXPECT_EQ(r.out, "(13.4.1999) ТРИНАДЦАТОГО АПРЕЛЯ ТЫСЯЧА ДЕВЯТЬСОТ ДЕВЯНОСТО ДЕВЯТОГО.\n");
}

TEST_F(CliTest, UsageErrors) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--frobnicate"},
                                               {"--ending=plural", "1999"},
                                               {"--settings=" + (dir_ / "missing.ini").string()}}) {
    const CliRun r = Cli(args);
    // Status 2 lets a script tell a wrong call from a date that failed, which gives 1.
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("tesmira-cli --help"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// Only a regular file of a settings file's size is read: a FIFO (which would
// wait for a writer), a device (/dev/zero never ends), a folder or a huge file
// are a usage error at once, with the reason.
TEST_F(CliTest, SettingsThatAreNoSettingsFileAreRefusedAtOnce) {
  // Nobody ever writes to this FIFO, so a program that waited on it would hang the test here, not
  // fail it.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir_ / "folder");
  // One byte over the limit of 65536.
  std::ofstream(dir_ / "huge.ini", std::ios::binary) << std::string(64 * 1024 + 1, ';');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {(dir_ / "fifo").string(), "(это не обычный файл)"},
      {"/dev/zero", "(это не обычный файл)"},
      {(dir_ / "folder").string(), "(это не обычный файл)"},
      {(dir_ / "huge.ini").string(), "(больше 64 КБ)"},
  };
  for (const auto& [path, why] : cases) {
    const CliRun r = Cli({"--settings=" + path, "13.04.1999"});
    EXPECT_EQ(r.status, 2) << path;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tesmira-cli: не удалось прочитать файл настроек '" + path + "' " + why +
                         "; см. tesmira-cli --help\n");
  }
  // The largest settings file still reads.
  std::ofstream(dir_ / "full.ini", std::ios::binary)
      << "[Options]\r\nidEnding=1\r\n" << std::string(64 * 1024 - 23, ';');
  // The two lines before the padding take 11 and 12 bytes, hence the 23; the file is then exactly
  // at the limit. The genitive in the output shows that its option was applied.
  ASSERT_EQ(std::filesystem::file_size(dir_ / "full.ini"), 64u * 1024);
  const CliRun r = Cli({"--settings=" + (dir_ / "full.ini").string(), "13.04.1999"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "тринадцатого апреля тысяча девятьсот девяносто девятого года\n");
}

TEST_F(CliTest, HelpAndVersion) {
  const CliRun help = Cli({"--help"});
  EXPECT_EQ(help.status, 0);
  // Only key words are looked for, so the help can be reworded freely; the version text must match
  // exactly.
  for (const char* word :
       {"--ending=neuter|genitive", "--settings=", "--no-insert-year", "Примеры"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  const CliRun version = Cli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out,
            "tesmira-cli 1.03\nCopyright (c) 2026 The Tesmira authors\nЛицензия: MIT\n");
}

}  // namespace
