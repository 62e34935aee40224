// One running copy: launches at the same moment, a second launch that brings
// the first forward, and a launch after the first copy crashed.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "tests/linux/e2e/desktop_fixture.h"

namespace tesmira::e2e {
namespace {

// Launches the program repeatedly with the same home environment and judges the result from
// outside, by exit status, stderr and the window list. A launch that finds another copy must end
// with status 0 and print kAlreadyRunning, and the copy that stays must not print it. The fixture
// starts the processes and polls for windows and their states.
constexpr int kLaunches = 10;

class SingleInstance : public DesktopTest {};

TEST_F(SingleInstance, SimultaneousLaunchesLeaveOneCopy) {
  std::vector<Process*> copies;
  // Pointers to earlier processes are kept while later ones start, so this relies on Start never
  // moving a Process it has returned.
  for (int i = 0; i < kLaunches; ++i) copies.push_back(&Start({program_}, "tesmira", home_.env));

  const auto ended = [&] {
    int count = 0;
    for (Process* copy : copies) count += copy->Running() ? 0 : 1;
    return count;
  };
  // Nine of the ten must end. All ten ending passes here too, and is caught below when no survivor
  // is found.
  ASSERT_TRUE(WaitUntil([&] { return ended() >= kLaunches - 1; }, milliseconds(30000)))
      << ended() << " of " << kLaunches << " launches ended";
  Process* survivor = nullptr;
  for (Process* copy : copies) {
    if (copy->Running()) {
      EXPECT_EQ(survivor, nullptr) << "more than one copy runs";
      survivor = copy;
      continue;
    }
    SCOPED_TRACE("launch " + std::to_string(copy->pid()));
    // The copy has already ended, so a zero limit only collects its status.
    EXPECT_EQ(copy->WaitExit(milliseconds(0)), 0);
    EXPECT_NE(copy->Stderr().find(kAlreadyRunning), std::string::npos) << copy->Stderr();
  }
  ASSERT_NE(survivor, nullptr) << "no copy kept running";
  EXPECT_EQ(survivor->Stderr().find(kAlreadyRunning), std::string::npos);
  ASSERT_TRUE(WaitForWindow(survivor->pid(), kTitle, milliseconds(10000)).has_value());
  // A little later there is still one copy and one window.
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_TRUE(survivor->Running());
  EXPECT_EQ(WindowsNamed(kTitle, true).size(), 1u);
}

TEST_F(SingleInstance, SecondLaunchBringsFirstForward) {
  const Launched first = StartProgram();
  ASSERT_NE(first.window, 0u);
  Minimise(first.window);
  ASSERT_TRUE(WaitState(first.window, "Iconic"));

  Process& second = Start({program_}, "tesmira-second", home_.env);
  EXPECT_EQ(second.WaitExit(milliseconds(10000)), 0);
  EXPECT_NE(second.Stderr().find(kAlreadyRunning), std::string::npos) << second.Stderr();
  EXPECT_TRUE(WaitShown(first.window)) << "the first copy did not come forward";
  EXPECT_TRUE(first.process->Running());
  EXPECT_EQ(WindowsNamed(kTitle, true).size(), 1u);
}

TEST_F(SingleInstance, LaunchAfterCrashTakesOver) {
  const Launched crashed = StartProgram();
  ASSERT_NE(crashed.window, 0u);
  // SIGKILL cannot be caught, so the copy gets no chance to clean up after itself.
  kill(crashed.process->pid(), SIGKILL);
  // The next launch must not meet a copy that is still dying.
  ASSERT_TRUE(crashed.process->WaitExit(milliseconds(5000)).has_value());

  const Launched next = StartProgram();
  EXPECT_NE(next.window, 0u);
  EXPECT_TRUE(next.process->Running());
  EXPECT_EQ(next.process->Stderr().find(kAlreadyRunning), std::string::npos);
}

}  // namespace
}  // namespace tesmira::e2e
