#include "base/file_posix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

namespace tesmira {
namespace {

namespace fs = std::filesystem;

class FilePosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("tesmira-file-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(FilePosixTest, WrittenContentReadsBackWhole) {
  const fs::path path = dir_ / "tesmira.desktop";
  const std::string content(10000, 'x');
  ASSERT_TRUE(WriteFileAtomically(path, content));
  EXPECT_EQ(ReadWholeFile(path), content);
  ASSERT_TRUE(WriteFileAtomically(path, "short\n"));
  EXPECT_EQ(ReadWholeFile(path), "short\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FilePosixTest, MissingFilesAndFoldersReadAsNone) {
  EXPECT_EQ(ReadWholeFile(dir_ / "missing"), std::nullopt);
  EXPECT_EQ(ReadWholeFile(dir_), std::nullopt);
}

TEST_F(FilePosixTest, WriteIntoAMissingFolderFailsAndLeavesNothing) {
  EXPECT_FALSE(WriteFileAtomically(dir_ / "missing" / "tesmira.ini", "x"));
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace tesmira
