#include "base/file_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"
#include "tests/support/files.h"

namespace tesmira {
namespace {

namespace fs = std::filesystem;

class FilePosixTest : public testing::TempFolderTest {
 protected:
  FilePosixTest() : TempFolderTest("tesmira-file") {}
};

TEST_F(FilePosixTest, WrittenContentReadsBackWhole) {
  const fs::path path = dir_ / "tesmira.desktop";
  const std::string content(10000, 'x');
  ASSERT_TRUE(WriteFileAtomically(path, content));
  EXPECT_EQ(ReadWholeFile(path), content);
  // The second text is much shorter than the first, so any of the 10000 old bytes left behind
  // would show.
  ASSERT_TRUE(WriteFileAtomically(path, "short\n"));
  EXPECT_EQ(ReadWholeFile(path), "short\n");
  // One entry means that neither write left its temporary file beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FilePosixTest, MissingFilesAndFoldersReadAsNone) {
  EXPECT_EQ(ReadWholeFile(dir_ / "missing"), std::nullopt);
  // A folder gives no value at all, which the caller can tell from an empty file.
  EXPECT_EQ(ReadWholeFile(dir_), std::nullopt);
}

TEST_F(FilePosixTest, WriteIntoAMissingFolderFailsAndLeavesNothing) {
  // The parent folder is not created on the way; the check below would find it.
  EXPECT_FALSE(WriteFileAtomically(dir_ / "missing" / "tesmira.ini", "x"));
  EXPECT_TRUE(fs::is_empty(dir_));
}

// What stands in a file's place, as ReadSmallFile names it. None of these
// may block the reader or be read past the bound.
TEST_F(FilePosixTest, SmallFileReadsOnlyARegularFileWithinTheBound) {
  // The bound is inclusive: 1000 bytes are read, 1001 are too large.
  constexpr std::size_t kBound = 1000;
  std::ofstream(dir_ / "fits", std::ios::binary) << std::string(kBound, 'a');
  std::ofstream(dir_ / "over", std::ios::binary) << std::string(kBound + 1, 'b');
  std::ofstream(dir_ / "empty", std::ios::binary);
  fs::create_directory(dir_ / "folder");
  // With no writer at the other end, a plain blocking open for reading would hang the test here.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink("fits", dir_ / "link");
  // The device never reaches an end of file, so a reader that trusted the link would only stop at
  // its bound.
  fs::create_symlink("/dev/zero", dir_ / "device");
  fs::create_symlink("nowhere", dir_ / "dangling");
  // A link to itself exists but cannot be resolved, hence Unreadable with ELOOP, unlike the
  // dangling one, which counts as Missing.
  fs::create_symlink("loop", dir_ / "loop");
  struct Case {
    const char* name;
    FileState state;
    // Bytes of content expected; 0 also for files that are refused, so "over" must not hand back
    // its first 1000 bytes.
    std::size_t size;
  };
  // clang-format off
  const Case cases[] = {
      {"fits", FileState::Read, kBound},
      {"empty", FileState::Read, 0},
      {"link", FileState::Read, kBound},
      {"over", FileState::TooLarge, 0},
      {"folder", FileState::NotRegular, 0},
      {"fifo", FileState::NotRegular, 0},
      {"device", FileState::NotRegular, 0},
      {"missing", FileState::Missing, 0},
      {"dangling", FileState::Missing, 0},
      {"loop", FileState::Unreadable, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SmallFile file = ReadSmallFile(dir_ / c.name, kBound);
    EXPECT_EQ(file.state, c.state);
    EXPECT_EQ(file.content.size(), c.size);
  }
  EXPECT_EQ(ReadSmallFile(dir_ / "loop", kBound).error, ELOOP);
  EXPECT_EQ(ReadWholeFile(dir_ / "fifo"), std::nullopt);
  // The bound belongs to ReadSmallFile alone: the same 1001 bytes come back whole here.
  EXPECT_EQ(ReadWholeFile(dir_ / "over"), std::string(kBound + 1, 'b'));
}

// Permissions bind only a process without the right to pass them by.
TEST_F(FilePosixTest, SmallFileWithoutReadPermissionIsUnreadable) {
  const fs::path path = dir_ / "tesmira.ini";
  std::ofstream(path) << "[Options]\n";
  // Replaces all permission bits, so even the owner who made the file may no longer read it.
  fs::permissions(path, fs::perms::owner_write);
  const SmallFile file = ReadSmallFile(path, 1000);
  if (::geteuid() == 0) {
    EXPECT_EQ(file.state, FileState::Read);
  } else {
    EXPECT_EQ(file.state, FileState::Unreadable);
    EXPECT_EQ(file.error, EACCES);
  }
}

// A settings file kept elsewhere and linked to (a dotfiles repository): the
// link stays, the file it leads to gets the content, and the temporary file
// is made beside that file, so the rename stays within one file system.
TEST_F(FilePosixTest, WriteThroughALinkReplacesTheFileItLeadsTo) {
  fs::create_directories(dir_ / "dotfiles" / "tesmira");
  fs::create_directories(dir_ / "config");
  struct Case {
    const char* link;    // from config/
    const char* target;  // what it names
    fs::path lands;      // the file written
  };
  // The order matters: "chain" names the link "relative", which the round before it created, and
  // so reaches b.ini over two links.
  const Case cases[] = {
      {"absolute", nullptr, dir_ / "dotfiles" / "tesmira" / "a.ini"},
      {"relative", "../dotfiles/tesmira/b.ini", dir_ / "dotfiles" / "tesmira" / "b.ini"},
      {"chain", "relative", dir_ / "dotfiles" / "tesmira" / "b.ini"},
      {"dangling", "../dotfiles/tesmira/new.ini", dir_ / "dotfiles" / "tesmira" / "new.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const fs::path link = dir_ / "config" / c.link;
    // No target given: the link gets the full path of the landing file instead of one relative to
    // config/.
    if (c.target == nullptr) {
      std::ofstream(c.lands) << "old";
      fs::create_symlink(c.lands, link);
    } else {
      // "dangling" must have no file behind its link before the write, which then creates new.ini.
      // For "chain", b.ini already exists from the round before.
      if (!fs::exists(c.lands) && std::string_view(c.link) != "dangling") {
        std::ofstream(c.lands) << "old";
      }
      fs::create_symlink(c.target, link);
    }
    // Both sides are normalised because a relative target joined to the link's folder can leave
    // "config/../dotfiles" in the path.
    EXPECT_EQ(FollowLinks(link).lexically_normal(), c.lands.lexically_normal());
    // The text differs for each link, so "chain" cannot pass on what "relative" wrote to the same
    // b.ini.
    const std::string content = std::string("new through ") + c.link;
    ASSERT_TRUE(WriteFileAtomically(link, content));
    // A rename onto the link's own path would have put a regular file in its place.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadWholeFile(c.lands), content);
    EXPECT_EQ(ReadWholeFile(link), content);
  }
  // No temporary file anywhere, and nothing beside the links but the links.
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    names.push_back(entry.path().lexically_relative(dir_).string());
  }
  // Directory iteration has no fixed order, so the names are sorted before they are compared with
  // the full list.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{
                       "config", "config/absolute", "config/chain", "config/dangling",
                       "config/relative", "dotfiles", "dotfiles/tesmira", "dotfiles/tesmira/a.ini",
                       "dotfiles/tesmira/b.ini", "dotfiles/tesmira/new.ini"}));
}

// A socket or pipe whose reader has gone, or stopped reading past the
// deadline, fails the write; a socket's raises no SIGPIPE (the test would
// end). What fits is written whole.
TEST(WriteAllTest, WritesWholeOrFailsWithoutSignal) {
  using namespace std::chrono_literals;
  const struct Row {
    const char* name;
    bool socket;
    bool readerGone;
    std::size_t size;
    bool written;
  } rows[] = {
      {"a socket, read", true, false, 1000, true},
      {"a socket whose reader has gone", true, true, 1000, false},
      {"a pipe, read", false, false, 1000, true},
      {"a full pipe nobody reads, past the deadline", false, false, 1 << 20, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int ends[2];
    ASSERT_EQ(row.socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : ::pipe(ends), 0);
    UniqueFd reader(ends[0]);
    const UniqueFd writer(ends[1]);
    ASSERT_EQ(::fcntl(writer.get(), F_SETFL, O_NONBLOCK), 0);
    if (row.readerGone) reader.reset();
    const std::string data(row.size, 'd');
    EXPECT_EQ(WriteAll(writer.get(), data, std::chrono::steady_clock::now() + 100ms), row.written);
  }
}

}  // namespace
}  // namespace tesmira
