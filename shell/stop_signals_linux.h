// The signals that ask a program to end (SIGTERM from the session or `kill`,
// SIGINT from Ctrl+C in a terminal, SIGHUP when the terminal closes), turned
// into a readable descriptor, so the program ends through its event loop:
// it saves what it must and leaves in order.
//
// The handler only writes the signal's number to a pipe; everything else runs
// in the event loop, where it is safe. The first stop signal is the only one:
// from then on the process ignores all of them, for the rest of its life, so
// nothing cuts its last save short. A closing terminal sends SIGHUP twice
// (the kernel, then the shell passing it on to its jobs), often while the
// program still saves after the first; the save takes milliseconds, and a
// program that must go at once has SIGKILL.
//
//   StopSignals stop;                       // before the event loop starts
//   QSocketNotifier notifier(stop.fd(), QSocketNotifier::Read);
//   connect(&notifier, &QSocketNotifier::activated, [&] {
//     if (stop.Take() != 0) { SaveEverything(); quit(); }
//   });
//
// One object at a time per process. The destructor puts the default actions
// back, unless a stop signal came: the process is ending then, and stays deaf
// to the others until it has.
#pragma once

#include <csignal>
#include <initializer_list>
#include <vector>

#include "base/unique_fd.h"

namespace tesmira {

class StopSignals {
 public:
  explicit StopSignals(std::initializer_list<int> numbers = {SIGTERM, SIGINT, SIGHUP});
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Readable once a signal has arrived; -1 when the pipe could not be made
  // (the signals then keep their default actions).
  int fd() const noexcept { return readFd_.get(); }
  // The number of a signal that arrived, or 0 when none is waiting.
  int Take() noexcept;

 private:
  UniqueFd readFd_;
  UniqueFd writeFd_;  // the handler's end, also in a global it can read
  std::vector<int> signals_;
};

}  // namespace tesmira
