// The termination signals as a readable descriptor: each kind arrives once
// through the pipe, a second one of the same kind ends the process as usual,
// and the default actions are back when the object goes.
#include "shell/stop_signals_linux.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace tesmira {
namespace {

bool Readable(int fd) {
  pollfd readable{fd, POLLIN, 0};
  return ::poll(&readable, 1, 0) == 1 && (readable.revents & POLLIN) != 0;
}

bool HasDefaultAction(int number) {
  struct sigaction current {};
  return ::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL;
}

// The process's fate in a child: 0 when it ran to the end, the signal that
// ended it otherwise, -1 for another failure.
template <class Body>
int InChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  if (WIFSIGNALED(status)) return WTERMSIG(status);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

TEST(StopSignalsTest, EachSignalArrivesThroughThePipe) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(number);
    StopSignals stop;
    ASSERT_GE(stop.fd(), 0);
    EXPECT_FALSE(Readable(stop.fd()));
    EXPECT_EQ(stop.Take(), 0);
    ASSERT_EQ(std::raise(number), 0);  // the process goes on
    EXPECT_TRUE(Readable(stop.fd()));
    EXPECT_EQ(stop.Take(), number);
    EXPECT_EQ(stop.Take(), 0);
  }
}

TEST(StopSignalsTest, SecondSignalOfAKindEndsTheProcess) {
  // Stuck in its clean-up, a program still goes on a second Ctrl+C or kill.
  for (const int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(number);
    const int fate = InChild([number] {
      StopSignals stop;
      std::raise(number);
      if (stop.Take() != number) ::_exit(3);
      std::raise(number);
    });
    EXPECT_EQ(fate, number);
  }
}

TEST(StopSignalsTest, DefaultActionsAreBackAfterward) {
  {
    StopSignals stop;
    EXPECT_FALSE(HasDefaultAction(SIGTERM));
    EXPECT_TRUE(HasDefaultAction(SIGUSR1));  // only the three named ones
  }
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) EXPECT_TRUE(HasDefaultAction(number));
}

}  // namespace
}  // namespace tesmira
