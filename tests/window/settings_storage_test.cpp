#include "window/settings_storage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tesmira {
namespace {

namespace fs = std::filesystem;

class FileSettingsStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("tesmira-storage-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(FileSettingsStorageTest, MissingFileReadsAsNone) {
  FileSettingsStorage storage(dir_ / "tesmira.ini");
  EXPECT_EQ(storage.Read(), std::nullopt);
  EXPECT_EQ(FileSettingsStorage(dir_).Read(), std::nullopt);  // a folder is no file
}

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

  // A folder that does not exist.
  FileSettingsStorage nowhere(dir_ / "missing" / "tesmira.ini");
  EXPECT_FALSE(nowhere.Write("[Options]\r\n"));
  EXPECT_EQ(Entries(), std::vector<std::string>{"tesmira.ini"});
}

}  // namespace
}  // namespace tesmira
