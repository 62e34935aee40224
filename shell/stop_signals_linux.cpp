#include "shell/stop_signals_linux.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace tesmira {

namespace {

// The pipe's write end, for the handler; -1 while no StopSignals exists.
volatile std::sig_atomic_t g_writeFd = -1;
// The signals the handler serves, for it to ignore them all once one came.
constexpr std::size_t kMaxSignals = 8;
volatile std::sig_atomic_t g_signals[kMaxSignals] = {};
volatile std::sig_atomic_t g_signalCount = 0;
volatile std::sig_atomic_t g_stopBegun = 0;

extern "C" void OnStopSignal(int number) {
  const int savedErrno = errno;
  // The others are held while this runs (sa_mask); once ignored, any of them
  // waiting is dropped (sigaction is async-signal-safe).
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (std::sig_atomic_t i = 0; i < g_signalCount; ++i) {
    ::sigaction(g_signals[i], &ignore, nullptr);
  }
  const int fd = g_writeFd;
  if (fd >= 0 && g_stopBegun == 0) {
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  g_stopBegun = 1;
  errno = savedErrno;
}

}  // namespace

StopSignals::StopSignals(std::initializer_list<int> numbers) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  readFd_.reset(fds[0]);
  writeFd_.reset(fds[1]);
  g_writeFd = fds[1];
  g_stopBegun = 0;
  g_signalCount = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int number : numbers) sigaddset(&action.sa_mask, number);
  action.sa_flags = SA_RESTART;
  for (const int number : numbers) {
    if (signals_.size() == kMaxSignals) break;
    g_signals[signals_.size()] = number;
    g_signalCount = static_cast<std::sig_atomic_t>(signals_.size() + 1);
    if (::sigaction(number, &action, nullptr) == 0) {
      signals_.push_back(number);
    } else {
      g_signalCount = static_cast<std::sig_atomic_t>(signals_.size());
    }
  }
}

StopSignals::~StopSignals() {
  if (g_stopBegun == 0) {
    for (const int number : signals_) std::signal(number, SIG_DFL);
  }
  g_signalCount = 0;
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
