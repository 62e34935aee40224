// The settings file as it meets the real program: a terminal closed under it
// (two SIGHUPs) or `kill` sent twice still leaves the settings saved and no
// temporary file; a temporary file of a killed copy goes at the next start;
// a settings file the program cannot read whole is said once and never
// written over, and a read-only one is used and kept as it is.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "tests/linux/e2e/desktop_fixture.h"
#include "tests/support/files.h"

namespace tesmira::e2e {
namespace {

namespace fs = std::filesystem;

using testing::FileText;

class SettingsFile : public DesktopTest {
 protected:
  fs::path Folder() const { return home_.config / "tesmira"; }
  fs::path Settings() const { return Folder() / "tesmira.ini"; }

  Launched StartAccessible() { return StartProgram({{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}}); }

  void Tick(const Launched& program, const std::string& caption) {
    const CommandResult tick = Atspi({"toggle", std::to_string(program.process->pid()), caption});
    ASSERT_EQ(tick.out, "checked\n") << caption << ": " << tick.err;
  }

  // The names in the settings folder other than the settings file itself.
  std::vector<std::string> Others() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder())) {
      const std::string name = entry.path().filename().string();
      if (name != "tesmira.ini") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The signals arrive back to back, as a closing terminal sends them (the
// kernel's SIGHUP, then the shell's) or a user who presses Ctrl+C and types
// `kill`: the first starts the save, the others must not cut it short.
TEST_F(SettingsFile, StopSignalsInABurstLeaveTheSettingsSavedAndNoTemporaryFile) {
  struct Row {
    const char* name;
    std::vector<int> signals;
  };
  const Row rows[] = {
      {"a closed terminal: SIGHUP twice", {SIGHUP, SIGHUP}},
      {"kill twice", {SIGTERM, SIGTERM}},
      {"Ctrl+C, then kill, then the terminal closed", {SIGINT, SIGTERM, SIGHUP, SIGHUP}},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      fs::remove(Settings());
      const Launched program = StartAccessible();
      ASSERT_NE(program.window, 0u);
      ASSERT_NO_FATAL_FAILURE(Tick(program, "заглавными"));
      // Moved as a drag moves it; saved only by the stop (the delayed save
      // is a second away).
      ASSERT_TRUE(Xdotool({"windowmove", "--sync", std::to_string(program.window), "310", "160"}));
      for (const int number : row.signals) ASSERT_EQ(kill(program.process->pid(), number), 0);
      // Ended by itself with status 0: a signal's default action would have
      // ended it with none.
      EXPECT_EQ(program.process->WaitExit(milliseconds(5000)), 0) << program.process->Stderr();
      const std::string text = FileText(Settings());
      EXPECT_NE(text.find("capital=1\r\n"), std::string::npos) << text;
      EXPECT_NE(text.find("xPos=310\r\n"), std::string::npos) << text;
      EXPECT_EQ(Others(), std::vector<std::string>{}) << "left in the settings folder";
    }
  }
}

TEST_F(SettingsFile, TemporaryFileOfAKilledCopyIsRemovedAtStart) {
  fs::create_directories(Folder());
  // A PID that no process has: a child that has ended.
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  waitpid(dead, nullptr, 0);
  const fs::path stale = Folder() / ("tesmira.ini." + std::to_string(dead) + "-0.tmp");
  const fs::path foreign = Folder() / "notes.tmp";
  std::ofstream(stale) << "[Options]\r\nxPos=1";
  std::ofstream(foreign) << "mine";
  std::ofstream(Settings()) << "[Options]\r\ndark=1\r\n";
  const Launched program = StartProgram();
  ASSERT_NE(program.window, 0u);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ(FileText(foreign), "mine");
  program.process->Stop();
  EXPECT_EQ(Others(), std::vector<std::string>{"notes.tmp"});
}

// What stands in the settings file's place, and what the user is told.
TEST_F(SettingsFile, FileThatCannotBeReadWholeIsToldAndNeverWritten) {
  struct Row {
    const char* name;
    bool fifo;           // else a file this large
    const char* reason;  // in the message
  };
  const Row rows[] = {
      {"a FIFO (its open() would wait for a writer)", true, "это не обычный файл"},
      {"a 1 MB file", false, "больше 64 КБ"},
  };
  const std::string userFile = "; my settings\r\n[Options]\r\ndark=1\r\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(Folder());
    fs::create_directories(Folder());
    if (row.fifo) {
      ASSERT_EQ(mkfifo(Settings().c_str(), 0600), 0);
    } else {
      std::ofstream file(Settings(), std::ios::binary);
      file << userFile;
      file << std::string(1000 * 1000 - userFile.size(), ';');
    }
    const auto sizeBefore = row.fifo ? 0 : fs::file_size(Settings());
    const Launched program = StartAccessible();
    ASSERT_NE(program.window, 0u);
    ASSERT_NO_FATAL_FAILURE(ExpectMessageBox(
        program.process->pid(), "Файл настроек " + Settings().string() + " не удаётся прочитать (" +
                                    row.reason + "): настройки не будут сохраняться."));
    // A change, its delayed save, and the save of the ending: none writes.
    ASSERT_NO_FATAL_FAILURE(Tick(program, "заглавными"));
    std::this_thread::sleep_for(milliseconds(2000));
    EXPECT_TRUE(Dialogs(kTitle).empty()) << "a second message";
    ASSERT_EQ(kill(program.process->pid(), SIGTERM), 0);
    EXPECT_EQ(program.process->WaitExit(milliseconds(5000)), 0) << program.process->Stderr();
    if (row.fifo) {
      EXPECT_EQ(fs::status(Settings()).type(), fs::file_type::fifo);
    } else {
      EXPECT_EQ(fs::file_size(Settings()), sizeBefore);
      std::ifstream file(Settings(), std::ios::binary);
      std::string start(userFile.size(), '\0');
      file.read(start.data(), static_cast<std::streamsize>(start.size()));
      EXPECT_EQ(start, userFile);
    }
    EXPECT_EQ(Others(), std::vector<std::string>{});
  }
}

// chmod a-w: the settings are the user's fixed choice: used, kept, not a word.
TEST_F(SettingsFile, ReadOnlyFileIsUsedAndKept) {
  fs::create_directories(Folder());
  const std::string userFile = "; fixed\r\n[Options]\r\ncapital=1\r\n";
  std::ofstream(Settings(), std::ios::binary) << userFile;
  fs::permissions(Settings(),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const Launched program = StartAccessible();
  ASSERT_NE(program.window, 0u);
  // The file's tick is there: clicking the box takes it off.
  const CommandResult untick =
      Atspi({"toggle", std::to_string(program.process->pid()), "заглавными"});
  EXPECT_EQ(untick.out, "unchecked\n") << untick.err;
  std::this_thread::sleep_for(milliseconds(2000));
  ASSERT_EQ(kill(program.process->pid(), SIGTERM), 0);
  EXPECT_EQ(program.process->WaitExit(milliseconds(5000)), 0) << program.process->Stderr();
  EXPECT_TRUE(Dialogs(kTitle).empty());
  EXPECT_EQ(FileText(Settings()), userFile);
  EXPECT_EQ(Others(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tesmira::e2e
