// Files for the POSIX tests: a fresh folder of each test's own, and a file's
// whole text.
//
//   class StorageTest : public testing::TempFolderTest {
//    protected:
//     StorageTest() : TempFolderTest("tesmira-storage") {}
//   };
//   TEST_F(StorageTest, ...) { ... dir_ / "tesmira.ini" ... FileText(dir_ / "out") ... }
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "base/file_posix.h"

namespace tesmira::testing {

// `dir_`: PREFIX-PID-TEST under the temporary folder, made empty before each
// test and removed, with all in it, after.
class TempFolderTest : public ::testing::Test {
 protected:
  explicit TempFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (prefix_ + "-" + std::to_string(::getpid()) + "-" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;

 private:
  std::string prefix_;
};

// The file's bytes; empty for a missing file, or one that is no regular file.
inline std::string FileText(const std::filesystem::path& path) {
  return ReadWholeFile(path).value_or(std::string());
}

}  // namespace tesmira::testing
