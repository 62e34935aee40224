// A private X server for the X11 tests, and the small process helpers the
// tests share. The server keeps its keymap when its last client leaves; its
// short repeat delay makes a held key repeat well within a test's hold.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace tesmira::x11test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// The child's exit status, or -1 when it had to be killed after `timeout`.
inline int WaitChild(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(5ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

[[noreturn]] inline void ExecQuietly(std::vector<std::string> argv) {
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  ::dup2(null, STDERR_FILENO);
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// Runs a command line tool to its end; true when it succeeded.
inline bool RunTool(std::vector<std::string> argv) {
  const pid_t pid = ::fork();
  if (pid == 0) ExecQuietly(std::move(argv));
  return pid > 0 && WaitChild(pid, 20s) == 0;
}

// An X server of the test's own: a session of scripts/session.sh (the one
// way the project starts its sessions) in a temporary folder, stopped and
// removed with the object.
class Xvfb {
 public:
  Xvfb() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                         "/tesmira-xvfb.XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) return;
    folder_ = folder;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ExecQuietly({TESMIRA_SESSION_COMMAND, "start", folder_ + "/session", "xvfb", "--screen",
                   "320x240x24", "--repeat", "150", "30"});
    }
    if (pid < 0 || WaitChild(pid, 30s) != 0) return;
    std::ifstream number(folder_ + "/session/display");
    std::string line;
    if (std::getline(number, line) && !line.empty()) display_ = ":" + line;
  }
  ~Xvfb() {
    if (folder_.empty()) return;
    RunTool({TESMIRA_SESSION_COMMAND, "stop", folder_ + "/session"});
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }

 private:
  std::string folder_;
  std::string display_;
};

}  // namespace tesmira::x11test

// Skips the test where Xvfb is not installed.
#define TESMIRA_SKIP_WITHOUT_XVFB() \
  if (::tesmira::x11test::FindProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed"

// Starts `server`, a private Xvfb for the test, or skips the test where
// Xvfb is not installed; a server that does not start fails it.
#define TESMIRA_START_XVFB_OR_SKIP(server) \
  TESMIRA_SKIP_WITHOUT_XVFB();             \
  ::tesmira::x11test::Xvfb server;         \
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start"
