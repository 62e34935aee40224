#include "window/settings_storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_posix.h"
#include "tests/support/files.h"
#include "window/settings.h"

namespace tesmira {
namespace {

namespace fs = std::filesystem;

class FileSettingsStorageTest : public testing::TempFolderTest {
 protected:
  FileSettingsStorageTest() : TempFolderTest("tesmira-storage") {}

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(FileSettingsStorageTest, WriteReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  FileSettingsStorage storage(dir_ / "tesmira.ini");
  const std::vector<std::string> contents = {
      "[Options]\r\nxPos=450\r\ndark=1\r\n",
      "[Options]\r\n",  // shorter: nothing of the old content may remain
      std::string("\0\xFF\r\n", 4),
      "",
  };
  for (const std::string& content : contents) {
    SCOPED_TRACE(::testing::PrintToString(content));
    ASSERT_TRUE(storage.Write(content));
    EXPECT_EQ(storage.Read(), content);
    EXPECT_EQ(Entries(), std::vector<std::string>{"tesmira.ini"});
  }
}

TEST_F(FileSettingsStorageTest, WriteKeepsTheFilePermissions) {
  const fs::path path = dir_ / "tesmira.ini";
  std::ofstream(path) << "old";
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  FileSettingsStorage storage(path);
  ASSERT_TRUE(storage.Write("new"));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(FileSettingsStorageTest, FailedWriteLeavesEverythingAsItWas) {
  // A folder where the file should be: the replace cannot happen.
  const fs::path path = dir_ / "tesmira.ini";
  fs::create_directory(path);
  std::ofstream(path / "inside") << "kept";
  FileSettingsStorage storage(path);
  EXPECT_FALSE(storage.Write("[Options]\r\n"));
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(FileSettingsStorage(path / "inside").Read(), "kept");
  EXPECT_EQ(Entries(), std::vector<std::string>{"tesmira.ini"});
}

std::string Contents(const fs::path& path) { return ReadWholeFile(path).value_or("(none)"); }

// A settings file that is there but cannot be read whole is left exactly as
// it is for the whole run, and the reason is there to be told, once.
TEST_F(FileSettingsStorageTest, UnreadableFileIsNeverWrittenAndItsReasonIsTold) {
  const std::string userFile = "; mine\r\n[Options]\r\ndark=1\r\n";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string_view why;
  };
  std::vector<Case> cases = {
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, kSettingsNotAFile},
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       kSettingsNotAFile},
      {"device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, kSettingsNotAFile},
      {"too large",
       [&userFile](const fs::path& p) {
         std::ofstream(p, std::ios::binary)
             << userFile << std::string(kMaxSettingsFileBytes + 1 - userFile.size(), ';');
       },
       kSettingsTooLarge},
  };
  // Mode 0200 keeps out every user but root.
  if (::geteuid() != 0) {
    cases.push_back({"write only",
                     [&userFile](const fs::path& p) {
                       std::ofstream(p, std::ios::binary) << userFile;
                       fs::permissions(p, fs::perms::owner_write);
                     },
                     kSettingsNoRights});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / c.name;
    c.make(path);
    const fs::file_type type = fs::symlink_status(path).type();
    std::string before;
    if (fs::is_regular_file(path)) {
      const fs::perms mode = fs::status(path).permissions();
      fs::permissions(path, fs::perms::owner_read, fs::perm_options::add);
      before = Contents(path);
      fs::permissions(path, mode);
    }

    FileSettingsStorage storage(path);
    EXPECT_EQ(storage.Trouble(), "");
    EXPECT_EQ(storage.Read(), std::nullopt);
    EXPECT_EQ(storage.Trouble(), "Файл настроек " + path.string() + " не удаётся прочитать (" +
                                     std::string(c.why) + "): настройки не будут сохраняться.");
    // Nothing to report on a save: the user has been told.
    EXPECT_TRUE(storage.Write("[Options]\r\nxPos=1\r\n"));
    EXPECT_EQ(fs::symlink_status(path).type(), type);
    if (fs::is_regular_file(path)) {
      fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
      EXPECT_EQ(Contents(path), before);
    }
  }
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(c.name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(), expected);  // and no temporary file
}

// A file that became readable while the program ran still holds the user's
// settings, which this run never read: they stay.
TEST_F(FileSettingsStorageTest, FileFoundUnreadableStaysUnwrittenForTheRun) {
  const fs::path path = dir_ / "tesmira.ini";
  std::ofstream(path, std::ios::binary) << std::string(kMaxSettingsFileBytes + 1, ';');
  FileSettingsStorage storage(path);
  EXPECT_EQ(storage.Read(), std::nullopt);
  std::ofstream(path, std::ios::binary) << "[Options]\r\ndark=1\r\n";
  EXPECT_TRUE(storage.Write("[Options]\r\ndark=0\r\n"));
  EXPECT_EQ(Contents(path), "[Options]\r\ndark=1\r\n");
}

// A file that turns unreadable after the start was not told: each write
// fails, to be reported as a failed save, and the file stays.
TEST_F(FileSettingsStorageTest, FileUnreadableAfterTheStartFailsTheWrite) {
  const fs::path path = dir_ / "tesmira.ini";
  FileSettingsStorage storage(path);
  EXPECT_EQ(storage.Read(), std::nullopt);  // none yet
  std::ofstream(path, std::ios::binary) << std::string(kMaxSettingsFileBytes + 1, ';');
  EXPECT_EQ(storage.Read(), std::nullopt);  // a save reads the file first
  EXPECT_EQ(storage.Trouble(), "");
  EXPECT_FALSE(storage.Write("[Options]\r\n"));
  EXPECT_FALSE(FileSettingsStorage(path).Write("[Options]\r\n"));  // no Read at all
  EXPECT_EQ(fs::file_size(path), kMaxSettingsFileBytes + 1);
  EXPECT_EQ(Entries(), std::vector<std::string>{"tesmira.ini"});
}

// chmod a-w: the user keeps these settings as they are. They are read and
// used; saves leave the file alone and say nothing.
TEST_F(FileSettingsStorageTest, ReadOnlyFileIsReadAndQuietlyKept) {
  const fs::path path = dir_ / "tesmira.ini";
  const std::string content = "[Options]\r\ndark=1\r\n";
  for (const fs::perms mode :
       {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
        fs::perms::owner_read}) {
    std::ofstream(path, std::ios::binary) << content;
    fs::permissions(path, mode);
    FileSettingsStorage storage(path);
    EXPECT_EQ(storage.Read(), content);
    EXPECT_TRUE(storage.Write("[Options]\r\ndark=0\r\n"));
    EXPECT_EQ(storage.Trouble(), "");
    EXPECT_EQ(Contents(path), content);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, mode);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    // Writable again: written.
    EXPECT_TRUE(storage.Write("[Options]\r\ndark=0\r\n"));
    EXPECT_EQ(Contents(path), "[Options]\r\ndark=0\r\n");
    fs::remove(path);
  }
}

TEST_F(FileSettingsStorageTest, LinkedFileIsWrittenThroughTheLink) {
  fs::create_directory(dir_ / "dotfiles");
  std::ofstream(dir_ / "dotfiles" / "tesmira.ini", std::ios::binary) << "; mine\r\n";
  fs::create_symlink("dotfiles/tesmira.ini", dir_ / "tesmira.ini");
  FileSettingsStorage storage(dir_ / "tesmira.ini");
  EXPECT_EQ(storage.Read(), "; mine\r\n");
  ASSERT_TRUE(storage.Write("; mine\r\n[Options]\r\n"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "tesmira.ini"));
  EXPECT_EQ(Contents(dir_ / "dotfiles" / "tesmira.ini"), "; mine\r\n[Options]\r\n");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"dotfiles", "tesmira.ini"}));
  EXPECT_TRUE(fs::exists(dir_ / "dotfiles" / "tesmira.ini"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "dotfiles"), fs::directory_iterator()), 1);
}

// A PID no process has now: a child that has ended and been waited for.
pid_t EndedProcess() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// Only the writer's own temporary files of this settings file go, and only
// when the process that made one is gone (killed in the middle of a save).
TEST_F(FileSettingsStorageTest, StaleTemporaryFilesAreRemoved) {
  fs::create_directory(dir_ / "dotfiles");
  fs::create_symlink("dotfiles/tesmira.ini", dir_ / "tesmira.ini");
  const std::string dead = std::to_string(EndedProcess());
  const std::string own = std::to_string(::getpid());
  const std::string alive = std::to_string(::getppid());
  struct Row {
    fs::path file;
    bool removed;
  };
  const std::vector<Row> rows = {
      {dir_ / ("tesmira.ini." + dead + "-0.tmp"), true},
      {dir_ / ("tesmira.ini." + dead + "-17.tmp"), true},
      {dir_ / ("tesmira.ini." + own + "-3.tmp"), true},  // an earlier process with this PID
      {dir_ / "dotfiles" / ("tesmira.ini." + dead + "-1.tmp"), true},
      {dir_ / ("tesmira.ini." + alive + "-0.tmp"), false},  // its writer may still be saving
      {dir_ / ("other.ini." + dead + "-0.tmp"), false},
      {dir_ / ("tesmira.ini." + dead + "-0.tmp.keep"), false},
      {dir_ / ("tesmira.ini." + dead + ".tmp"), false},
      {dir_ / ("tesmira.ini.x" + dead + "-0.tmp"), false},
      {dir_ / ("tesmira.ini." + dead + "-0x.tmp"), false},
      {dir_ / ("tesmira.ini.bak." + dead + "-0.tmp"), false},
  };
  for (const Row& row : rows) std::ofstream(row.file) << "x";
  FileSettingsStorage(dir_ / "tesmira.ini").RemoveStaleTemporaryFiles();
  for (const Row& row : rows) EXPECT_EQ(fs::exists(row.file), !row.removed) << row.file;
}

}  // namespace
}  // namespace tesmira
