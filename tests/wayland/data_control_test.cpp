// The Wayland data-control client against a real compositor, with
// wl-clipboard's wl-copy and wl-paste as the other program: what another
// program copied is read without focus, what we write is pasted by others,
// and neither a silent owner nor a reader that stops reading holds us up.
// Skips outside a Wayland session (WAYLAND_DISPLAY unset).
//
// wl-copy and wl-paste use data control themselves wherever the compositor
// offers it (KWin 5.27 and sway here), as clipboard managers do: these tests
// are two data-control clients handing the selections to each other. The
// other program as an ordinary focused window is the end-to-end suite's
// (e2e/selection_window.cpp).
#include "shell/data_control_wayland.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tesmira {
namespace {

using namespace std::chrono_literals;
using Which = WaylandDataControl::Which;
using Clock = std::chrono::steady_clock;

const char* Name(Which which) { return which == Which::Primary ? "primary" : "clipboard"; }

std::string LargeText() {
  std::string text;
  while (text.size() < 200'000) text += "пятнадцатое декабря две тысячи двадцать шестого года\n";
  return text;
}

// A program of the test, ended by its PID with the test.
class Child {
 public:
  enum class Output {
    kNone,  // to /dev/null
    kFile,  // kept whole, for output()
    kPipe,  // a pipe nobody reads, which fills up (pipe())
  };

  // Runs `argv` with `input` on its stdin.
  explicit Child(std::vector<std::string> argv, const std::string& input = {},
                 Output output = Output::kNone) {
    const int in = ::memfd_create("input", MFD_CLOEXEC);
    if (in < 0 || ::write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size()) ||
        ::lseek(in, 0, SEEK_SET) != 0) {
      ADD_FAILURE() << "memfd: " << std::strerror(errno);
      return;
    }
    int pipe[2] = {-1, -1};
    int sink = -1;
    if (output == Output::kFile) {
      sink = file_ = ::memfd_create("output", MFD_CLOEXEC);
    } else if (output == Output::kPipe && ::pipe2(pipe, O_CLOEXEC) == 0) {
      sink = pipe[1];
      pipe_ = pipe[0];
    } else {
      sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in, STDIN_FILENO);
      ::dup2(sink, STDOUT_FILENO);
      std::vector<char*> args;
      for (auto& arg : argv) args.push_back(arg.data());
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    ::close(in);
    if (sink != file_) ::close(sink);
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (file_ >= 0) ::close(file_);
    if (pipe_ >= 0) ::close(pipe_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void Signal(int signal) const { ::kill(pid_, signal); }
  // The exit status once it has ended.
  std::optional<int> Ended() {
    int status = 0;
    if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    pid_ = -1;
    return status;
  }
  int pipe() const { return pipe_; }
  std::string output() const {
    std::string text;
    char buffer[65536];
    ssize_t got;
    while ((got = ::pread(file_, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }

 private:
  pid_t pid_ = -1;
  int file_ = -1;
  int pipe_ = -1;
};

// Handles `dataControl`'s events (serving readers of our selections) until
// `done` or 10 s.
bool DispatchUntil(WaylandDataControl& dataControl, const std::function<bool()>& done) {
  const auto deadline = Clock::now() + 10s;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    pollfd display{dataControl.fd(), POLLIN, 0};
    ::poll(&display, 1, 20);
    if (!dataControl.Dispatch()) return false;
  }
  return true;
}

// What `argv` (a wl-paste) writes, while we serve it; nothing unless it ends
// successfully within 10 s. Its output goes to a file: a pipe read only
// between our dispatches would fill up while we serve it.
std::optional<std::string> Paste(WaylandDataControl& dataControl, std::vector<std::string> argv) {
  Child paste(std::move(argv), {}, Child::Output::kFile);
  std::optional<int> status;
  if (!DispatchUntil(dataControl, [&] { return (status = paste.Ended()).has_value(); }) ||
      !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    return std::nullopt;
  }
  return paste.output();
}

// Whether `got` is `want`, told by sizes and the first difference (the large
// texts would not fit a failure message).
testing::AssertionResult IsText(const std::optional<std::string>& got, const std::string& want) {
  if (!got) return testing::AssertionFailure() << "nothing";
  if (*got == want) return testing::AssertionSuccess();
  const auto at = std::mismatch(got->begin(), got->end(), want.begin(), want.end());
  return testing::AssertionFailure() << got->size() << " bytes instead of " << want.size()
                                     << ", different from byte " << (at.first - got->begin());
}

std::vector<std::string> PasteCommand(Which which) {
  if (which == Which::Primary) return {"wl-paste", "--no-newline", "--primary"};
  return {"wl-paste", "--no-newline"};
}

// wl-copy serving its standard input as text, with the type Qt and GTK
// programs give their text. Without --type, wl-copy guesses the type with
// `xdg-mime query filetype`, which depends on the desktop and on what is
// installed: where xdg-utils is installed and XDG_CURRENT_DESKTOP says KDE
// without KDE_SESSION_VERSION (as in the headless KWin session), xdg-mime
// asks KDE 3's kfile, finds none, and succeeds with no output; wl-copy 2.1
// then offers uninitialised bytes as the only type, which is no text.
std::vector<std::string> CopyCommand(Which which) {
  std::vector<std::string> argv{"wl-copy", "--foreground", "--type", "text/plain;charset=utf-8"};
  if (which == Which::Primary) argv.emplace_back("--primary");
  return argv;
}

// Reads until the selection is `expected` (the other program has taken it) or
// 10 s. A failure tells what was read last and the types the selection's
// owner offers, as wl-paste lists them.
testing::AssertionResult ReadsAs(WaylandDataControl& dataControl, Which which,
                                 const std::string& expected) {
  const auto deadline = Clock::now() + 10s;
  std::optional<std::string> last;
  while (Clock::now() < deadline) {
    last = dataControl.ReadText(which, 2s);
    if (last == expected) return testing::AssertionSuccess();
    std::this_thread::sleep_for(20ms);
  }
  std::vector<std::string> listTypes{"wl-paste", "--list-types"};
  if (which == Which::Primary) listTypes.emplace_back("--primary");
  const auto types = Paste(dataControl, listTypes);
  return testing::AssertionFailure() << "read: " << IsText(last, expected).message()
                                     << "; the selection's types: "
                                     << (types ? testing::PrintToString(*types) : "none");
}

// Without a compositor every call says so, and none waits or throws.
TEST(WaylandDataControlWithoutCompositor, DoesNothing) {
  WaylandDataControl dataControl("tesmira-test-no-such-display");
  EXPECT_FALSE(dataControl.available());
  EXPECT_FALSE(dataControl.hasPrimary());
  EXPECT_EQ(dataControl.protocol(), "");
  EXPECT_EQ(dataControl.fd(), -1);
  EXPECT_FALSE(dataControl.Dispatch());
  for (const Which which : {Which::Clipboard, Which::Primary}) {
    EXPECT_EQ(dataControl.ReadText(which, 1s), std::nullopt) << Name(which);
    EXPECT_FALSE(dataControl.WriteText(which, "15.12.2026")) << Name(which);
    EXPECT_FALSE(dataControl.owns(which)) << Name(which);
  }
}

class WaylandDataControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("WAYLAND_DISPLAY") == nullptr) GTEST_SKIP() << "no Wayland session";
    ASSERT_TRUE(dataControl_.available()) << "the compositor offers no data-control manager";
    ASSERT_TRUE(dataControl_.hasPrimary()) << dataControl_.protocol();
  }

  WaylandDataControl dataControl_;
};

TEST_F(WaylandDataControlTest, ReadsWhatAnotherProgramCopied) {
  struct Row {
    Which which;
    std::string text;
  };
  const Row rows[] = {
      {Which::Clipboard, "15.12.2026"},
      {Which::Clipboard, "пятнадцатое декабря, «ёлка» — 15.12.2026"},
      {Which::Primary, "пятнадцатое декабря 2026 года"},
      {Which::Clipboard, LargeText()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << Name(row.which) << ", " << row.text.size() << " bytes");
    // Ours first: the read must follow the selection to the other program.
    // (KWin also sends wl-copy no primary selection until one exists, and
    // wl-copy then refuses to set one.)
    ASSERT_TRUE(dataControl_.WriteText(row.which, "ours"));
    Child copy(CopyCommand(row.which), row.text);
    EXPECT_TRUE(ReadsAs(dataControl_, row.which, row.text));
    EXPECT_FALSE(dataControl_.owns(row.which));
  }
}

TEST_F(WaylandDataControlTest, OthersPasteWhatWeWriteUntilTheyTakeTheSelection) {
  for (const Which which : {Which::Clipboard, Which::Primary}) {
    SCOPED_TRACE(Name(which));
    const std::string words = "пятнадцатое декабря две тысячи двадцать шестого года";
    ASSERT_TRUE(dataControl_.WriteText(which, words));
    EXPECT_TRUE(dataControl_.owns(which));
    EXPECT_EQ(Paste(dataControl_, PasteCommand(which)), words);
    // Pasted twice: the text stays ours to give.
    EXPECT_EQ(Paste(dataControl_, PasteCommand(which)), words);
    EXPECT_EQ(dataControl_.ReadText(which, 1s), words);

    Child copy(CopyCommand(which), "taken");
    EXPECT_TRUE(ReadsAs(dataControl_, which, "taken"));
    EXPECT_FALSE(dataControl_.owns(which));
  }
}

TEST_F(WaylandDataControlTest, LargeTextIsPastedWhole) {
  const std::string text = LargeText();
  ASSERT_TRUE(dataControl_.WriteText(Which::Clipboard, text));
  EXPECT_TRUE(IsText(Paste(dataControl_, PasteCommand(Which::Clipboard)), text));
}

// Readers that stop reading our text (the pipe fills up) or leave halfway
// (writing to it raises SIGPIPE) cost a second at most: the next reader gets
// the whole text, and this process is still alive.
TEST_F(WaylandDataControlTest, ReadersThatStopReadingDoNotHoldUsUp) {
  const std::string text = LargeText();
  ASSERT_TRUE(dataControl_.WriteText(Which::Clipboard, text));
  {
    SCOPED_TRACE("a reader whose output nobody reads");
    Child stuck({"wl-paste", "--no-newline"}, {}, Child::Output::kPipe);
    // It has been served (as far as it took) once some text came out of it.
    ASSERT_TRUE(DispatchUntil(dataControl_, [&] {
      int waiting = 0;
      return ::ioctl(stuck.pipe(), FIONREAD, &waiting) == 0 && waiting > 0;
    }));
    EXPECT_TRUE(IsText(Paste(dataControl_, PasteCommand(Which::Clipboard)), text));
  }
  {
    SCOPED_TRACE("a reader that leaves after one byte");
    Child leaving({"sh", "-c", "wl-paste --no-newline | head -c 1 >/dev/null"});
    ASSERT_TRUE(DispatchUntil(dataControl_, [&] { return leaving.Ended().has_value(); }));
    EXPECT_TRUE(IsText(Paste(dataControl_, PasteCommand(Which::Clipboard)), text));
  }
  EXPECT_TRUE(dataControl_.owns(Which::Clipboard));
}

TEST_F(WaylandDataControlTest, SilentOwnerGivesNothingAfterTheLimit) {
  Child copy(CopyCommand(Which::Clipboard), "15.12.2026");
  ASSERT_TRUE(ReadsAs(dataControl_, Which::Clipboard, "15.12.2026"));
  copy.Signal(SIGSTOP);
  EXPECT_EQ(dataControl_.ReadText(Which::Clipboard, 300ms), std::nullopt);
  copy.Signal(SIGCONT);
}

TEST_F(WaylandDataControlTest, NothingToReadGivesNothing) {
  struct Row {
    const char* what;
    Which which;
    std::vector<std::string> command;  // makes the selection empty or textless
    std::string input;
    bool foreground;  // keeps serving; else it ends once the selection is set
  };
  const Row rows[] = {
      {"cleared clipboard", Which::Clipboard, {"wl-copy", "--clear"}, {}, false},
      {"cleared primary", Which::Primary, {"wl-copy", "--primary", "--clear"}, {}, false},
      {"an image",
       Which::Clipboard,
       {"wl-copy", "--foreground", "--type", "image/png"},
       "\x89PNG\r\n\x1a\n",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Ours first, so that the row changes the selection from something.
    ASSERT_TRUE(dataControl_.WriteText(row.which, "15.12.2026"));
    ASSERT_TRUE(dataControl_.ReadText(row.which, 1s).has_value());
    Child other(row.command, row.input);
    if (row.foreground) {
      ASSERT_TRUE(DispatchUntil(dataControl_, [&] { return !dataControl_.owns(row.which); }));
      // The image is served by then: wl-paste lists its type.
      ASSERT_TRUE(DispatchUntil(dataControl_, [&] {
        const auto types = Paste(dataControl_, {"wl-paste", "--list-types"});
        return types && types->find("image/png") != std::string::npos;
      }));
    } else {
      std::optional<int> status;
      ASSERT_TRUE(
          DispatchUntil(dataControl_, [&] { return (status = other.Ended()).has_value(); }));
      ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    }
    EXPECT_EQ(dataControl_.ReadText(row.which, 1s), std::nullopt);
    EXPECT_FALSE(dataControl_.owns(row.which));
  }
}

}  // namespace
}  // namespace tesmira
