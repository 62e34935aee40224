/*
 * Checks an owning handle wrapper against a fake handle type whose closes are appended to one
 * shared vector, so a test can compare which handles were closed, in what order and how often. The
 * fixture empties that vector before its tests. Outside Windows a further test runs a descriptor
 * wrapper on a real pipe.
 */
#include "base/unique_resource.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include "base/unique_fd.h"
#endif

namespace tesmira {
namespace {

// Numbers for handles; every close is written down.
std::vector<int> g_closed;

// Zero is the invalid handle, while negative numbers are valid: -3 is recorded like any other and
// only then reported as a failed close.
struct CountedTraits {
  using Handle = int;
  static constexpr int Invalid() noexcept { return 0; }
  static constexpr bool IsValid(int handle) noexcept { return handle != 0; }
  static bool Close(int handle) noexcept {
    g_closed.push_back(handle);
    return handle > 0;  // a negative number stands for a failing close
  }
};
using Counted = UniqueResource<CountedTraits>;

class UniqueResourceTest : public ::testing::Test {
 protected:
  void SetUp() override { g_closed.clear(); }
};

TEST_F(UniqueResourceTest, ClosesWhatItHoldsOnceWhenItGoes) {
  { const Counted held(7); }
  { const Counted empty; }
  // The lone 7 also shows that the empty object closed nothing, since a close of the invalid
  // handle would add a 0.
  EXPECT_EQ(g_closed, std::vector<int>{7});
}

TEST_F(UniqueResourceTest, ReleaseHandsOnWithoutClosing) {
  int handle = 0;
  {
    Counted held(7);
    handle = held.release();
    EXPECT_FALSE(held.valid());
  }
  EXPECT_EQ(handle, 7);
  EXPECT_TRUE(g_closed.empty());
}

TEST_F(UniqueResourceTest, CloseReportsTheOutcomeAndClosesOnce) {
  Counted good(7);
  EXPECT_TRUE(good.Close());
  EXPECT_FALSE(good.valid());
  Counted bad(-3);
  EXPECT_FALSE(bad.Close());
  Counted empty;
  EXPECT_FALSE(empty.Close());
  EXPECT_EQ(g_closed, (std::vector<int>{7, -3}));
}

TEST_F(UniqueResourceTest, MovesOwnershipAndResetClosesTheOldOne) {
  Counted first(1);
  Counted second(std::move(first));
  EXPECT_FALSE(first.valid());  // a moved-from one holds nothing
  EXPECT_EQ(second.get(), 1);
  Counted third(3);
  third = std::move(second);  // 3 is closed, 1 moves over
  EXPECT_EQ(g_closed, std::vector<int>{3});
  third.reset(4);
  // Handle 4 is still held at this point, so only the replaced 1 joins the list.
  EXPECT_EQ(g_closed, (std::vector<int>{3, 1}));
  EXPECT_EQ(third.get(), 4);
}

#ifndef _WIN32
TEST(UniqueFdTest, ClosesTheDescriptor) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const UniqueFd readEnd(fds[0]);
  { const UniqueFd writeEnd(fds[1]); }
  // With the only write end closed the pipe reads as ended.
  char byte = 0;
  // With a write end still open this read would block on the empty pipe instead of returning 0.
  EXPECT_EQ(::read(readEnd.get(), &byte, 1), 0);
  EXPECT_FALSE(UniqueFd().valid());
}
#endif

}  // namespace
}  // namespace tesmira
