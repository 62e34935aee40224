// The end-to-end suite's entry: makes this program the reaper of orphaned
// descendants (programs a launcher started and left), so the tests can wait
// for them, and ends with a one-line count of the results.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <cstdio>

int main(int argc, char** argv) {
  prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L);
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
  if (run.skipped_test_count() > 0) std::printf("%d skipped\n", run.skipped_test_count());
  std::printf("%d passed, %d failed\n", run.successful_test_count(), run.failed_test_count());
  return status;
}
