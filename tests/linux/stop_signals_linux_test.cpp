// The termination signals as a readable descriptor: the first one arrives
// through the pipe, every later one of any kind is ignored for the rest of
// the process's life (the program is saving and ending), and the default
// actions are back when the object goes without a stop.
#include "shell/stop_signals_linux.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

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

TEST(StopSignalsTest, LaterStopSignalsNeitherEndTheProcessNorArrive) {
  // The first signal, then the others as a closing terminal, `kill` twice or
  // a session's end send them, some while the program saves.
  struct Case {
    int first;
    std::vector<int> later;
  };
  const std::vector<Case> cases = {
      {SIGHUP, {SIGHUP}},
      {SIGTERM, {SIGTERM, SIGTERM}},
      {SIGINT, {SIGINT, SIGTERM, SIGHUP}},
      {SIGHUP, {SIGTERM, SIGINT, SIGHUP}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    const int fate = InChild([&c] {
      {
        StopSignals stop;
        std::raise(c.first);
        for (const int number : c.later) std::raise(number);
        if (stop.Take() != c.first) ::_exit(3);
        for (const int number : c.later) std::raise(number);  // during the "save"
        if (stop.Take() != 0) ::_exit(4);
      }
      // Still ending: the object is gone, the program's last steps remain.
      for (const int number : {SIGTERM, SIGINT, SIGHUP}) std::raise(number);
    });
    EXPECT_EQ(fate, 0);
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
