#include "shell/stop_signals_linux.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tesmira {

namespace {

// The pipe's write end, for the handler; -1 while no StopSignals exists.
volatile std::sig_atomic_t g_writeFd = -1;

extern "C" void OnStopSignal(int number) {
  const int savedErrno = errno;
  const int fd = g_writeFd;
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a signal to act on: nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

StopSignals::StopSignals(std::initializer_list<int> numbers) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  readFd_.reset(fds[0]);
  writeFd_.reset(fds[1]);
  g_writeFd = fds[1];
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND: the second signal of a kind ends the program as usual.
  action.sa_flags = static_cast<int>(SA_RESTART | SA_RESETHAND);
  for (const int number : numbers) {
    if (::sigaction(number, &action, nullptr) == 0) signals_.push_back(number);
  }
}

StopSignals::~StopSignals() {
  for (const int number : signals_) std::signal(number, SIG_DFL);
  // The handler lets go of the pipe before it closes, with the members.
  g_writeFd = -1;
}

int StopSignals::Take() noexcept {
  if (!readFd_.valid()) return 0;
  unsigned char byte = 0;
  ssize_t got = 0;
  do {
    got = ::read(readFd_.get(), &byte, 1);
  } while (got < 0 && errno == EINTR);
  return got == 1 ? byte : 0;
}

}  // namespace tesmira
