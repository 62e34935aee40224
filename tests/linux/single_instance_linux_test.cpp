#include "shell/single_instance_linux.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tesmira {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The next request the first copy takes, served as its event loop does: at
// once, and again while connections are open; nothing when none is.
std::optional<ActivationRequest> NextRequest(InstanceGuard& guard) {
  for (;;) {
    std::vector<ActivationRequest> taken = guard.Serve();
    if (!taken.empty()) return taken.front();
    if (!guard.NextDeadline()) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(10));
  }
}

// A client of the first copy's socket, connected; -1 when it could not be.
// `flags` go to socket(): SOCK_NONBLOCK makes a full queue no wait.
int Connect(const fs::path& socketFile, int flags = 0) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketFile.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class SingleInstanceTest : public testing::TempFolderTest {
 protected:
  SingleInstanceTest() : TempFolderTest("tesmira-instance") {}
  void SetUp() override {
    TempFolderTest::SetUp();
    paths_ = {dir_ / "tesmira.lock", dir_ / "tesmira.sock"};
  }

  InstancePaths paths_;
};

TEST_F(SingleInstanceTest, SecondClaimHandsItsIdsToTheFirst) {
  InstanceClaim first = ClaimInstance(paths_, {});
  ASSERT_EQ(first.role, InstanceRole::First);
  ASSERT_GE(first.guard->listenFd(), 0);
  EXPECT_EQ(NextRequest(*first.guard), std::nullopt);  // nobody knocked yet

  const ActivationRequest asked{"launcher-42_TIME1234", "wayland-token", std::nullopt};
  const InstanceClaim second = ClaimInstance(paths_, asked);
  EXPECT_EQ(second.role, InstanceRole::Secondary);
  EXPECT_TRUE(second.delivered);
  EXPECT_EQ(second.guard, nullptr);
  EXPECT_EQ(NextRequest(*first.guard), asked);

  // A launch without ids still asks to come forward.
  EXPECT_TRUE(ClaimInstance(paths_, {}).delivered);
  EXPECT_EQ(NextRequest(*first.guard), ActivationRequest{});
}

// A socket's path has room for 107 bytes; a runtime folder deeper than that
// still gives one copy and hands the later ones' requests over.
TEST_F(SingleInstanceTest, ADeepFolderStillHandsRequestsOver) {
  fs::path deep = dir_;
  while (deep.native().size() < 120) deep /= "a-rather-long-folder-name";
  fs::create_directories(deep);
  const InstancePaths paths{deep / "tesmira.lock", deep / "tesmira.sock"};
  ASSERT_GT(paths.socketFile.native().size(), sizeof(sockaddr_un{}.sun_path));
  {
    InstanceClaim first = ClaimInstance(paths, {});
    ASSERT_EQ(first.role, InstanceRole::First);
    ASSERT_GE(first.guard->listenFd(), 0);
    EXPECT_TRUE(fs::exists(paths.socketFile));

    const ActivationRequest asked{"launcher_TIME7", "token", std::nullopt};
    const InstanceClaim second = ClaimInstance(paths, asked, milliseconds(500));
    EXPECT_EQ(second.role, InstanceRole::Secondary);
    EXPECT_TRUE(second.delivered);
    EXPECT_EQ(NextRequest(*first.guard), asked);
  }
  EXPECT_FALSE(fs::exists(paths.socketFile));  // gone with the first copy
}

// Each hot key's request reaches the first copy whole, and the later copy
// learns that it was taken; a plain request still only asks to come forward.
TEST_F(SingleInstanceTest, TriggerRequestsAreTakenAndAnswered) {
  struct Row {
    const char* name;
    ActivationRequest request;
    bool answerAwaited;
  };
  const Row rows[] = {
      {"come forward", {"id-1", "tok", std::nullopt}, false},
      {"selection", {"", "", HotKey::ConvertSelection}, true},
      {"clipboard", {"", "", HotKey::ConvertClipboard}, true},
      {"restore with launch ids", {"launcher_TIME5", "wayland-token", HotKey::Restore}, true},
  };
  InstanceClaim first = ClaimInstance(paths_, {});
  ASSERT_EQ(first.role, InstanceRole::First);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The later copy waits for the answer: the first one answers from
    // another thread, as its event loop would.
    std::optional<ActivationRequest> taken;
    std::thread firstCopy([&] {
      pollfd knock{first.guard->listenFd(), POLLIN, 0};
      if (::poll(&knock, 1, 5000) == 1) taken = NextRequest(*first.guard);
    });
    const InstanceClaim later = ClaimInstance(paths_, row.request, milliseconds(5000));
    firstCopy.join();
    EXPECT_EQ(later.role, InstanceRole::Secondary);
    EXPECT_TRUE(later.delivered);
    EXPECT_EQ(later.accepted, row.answerAwaited);
    EXPECT_EQ(taken, row.request);
  }
}

// Clients that dribble, say nothing or say too much hold the first copy up
// for no time at all: each Serve() reads only what is there, a connection
// has a second for its whole request, and the requests of others go
// through meanwhile.
TEST_F(SingleInstanceTest, SlowSilentOrFloodingClientsHoldNothingUp) {
  InstanceClaim first = ClaimInstance(paths_, {});
  ASSERT_EQ(first.role, InstanceRole::First);
  InstanceGuard& guard = *first.guard;

  std::vector<int> silent;
  for (int i = 0; i < 50; ++i) silent.push_back(Connect(paths_.socketFile));
  const int dribbling = Connect(paths_.socketFile);
  const int flooding = Connect(paths_.socketFile);
  ASSERT_GE(dribbling, 0);
  ASSERT_GE(flooding, 0);
  const std::string flood(8192, 'A');
  ASSERT_EQ(::send(flooding, flood.data(), flood.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(flood.size()));
  EXPECT_TRUE(guard.Serve().empty());

  // While the dribbler goes on, a proper request is taken.
  const std::string slow = "ACTIVATE\n";
  std::vector<ActivationRequest> taken;
  bool asked = false;
  const auto until = std::chrono::steady_clock::now() + milliseconds(1500);
  for (std::size_t sent = 0; std::chrono::steady_clock::now() < until;) {
    if (sent < slow.size() - 1) {  // never the last byte: never whole
      ASSERT_EQ(::send(dribbling, &slow[sent++], 1, MSG_NOSIGNAL), 1);
    }
    if (!asked && sent == 3) {
      asked = ClaimInstance(paths_, {"between", "", std::nullopt}).delivered;
    }
    for (ActivationRequest& request : guard.Serve()) taken.push_back(std::move(request));
    std::this_thread::sleep_for(milliseconds(100));
  }
  EXPECT_TRUE(asked);
  EXPECT_EQ(taken, (std::vector<ActivationRequest>{{"between", "", std::nullopt}}));
  // Past its second the dribbler is closed unanswered, and so are the rest.
  EXPECT_FALSE(guard.NextDeadline().has_value());
  char byte = 0;
  EXPECT_EQ(::recv(dribbling, &byte, 1, 0), 0);
  for (const int fd : silent) ::close(fd);
  ::close(dribbling);
  ::close(flooding);
}

// A first copy that is stopped (SIGSTOP) takes no request: its queue of
// connections fills, and a later copy gives up by its patience, connect()
// included, whether it asks to come forward or for a hot key's work.
TEST_F(SingleInstanceTest, StoppedFirstCopyCostsALaterOneOnlyItsPatience) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstanceClaim first = ClaimInstance(paths_, {});
    (void)::write(ready[1], first.role == InstanceRole::First ? "F" : "?", 1);
    ::pause();
    ::_exit(0);
  }
  char role = 0;
  ASSERT_EQ(::read(ready[0], &role, 1), 1);
  ASSERT_EQ(role, 'F');
  ::kill(child, SIGSTOP);
  // More than its queue holds.
  std::vector<int> queued;
  for (int i = 0; i < 80; ++i) queued.push_back(Connect(paths_.socketFile, SOCK_NONBLOCK));
  for (const std::optional<HotKey> key : {std::optional<HotKey>{}, std::optional<HotKey>{HotKey::Restore}}) {
    const InstanceClaim later = ClaimInstance(paths_, {"", "", key}, milliseconds(300));
    EXPECT_EQ(later.role, InstanceRole::Secondary);
    EXPECT_FALSE(later.delivered);
    EXPECT_FALSE(later.accepted);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  for (const int fd : queued) {
    if (fd >= 0) ::close(fd);
  }
  ::close(ready[0]);
  ::close(ready[1]);
}

// What the first copy makes of the bytes a later copy sends, and whether it
// answers "OK".
TEST_F(SingleInstanceTest, RequestsAreReadStrictly) {
  struct Row {
    const char* sent;
    std::optional<ActivationRequest> taken;  // nullopt: refused, no answer
  };
  const Row rows[] = {
      // Well formed.
      {"ACTIVATE\n", ActivationRequest{}},
      {"TRIGGER selection\n", ActivationRequest{"", "", HotKey::ConvertSelection}},
      {"TRIGGER clipboard\nDESKTOP_STARTUP_ID=x\nXDG_ACTIVATION_TOKEN=t\n",
       ActivationRequest{"x", "t", HotKey::ConvertClipboard}},
      {"TRIGGER restore\nOTHER=1\n", ActivationRequest{"", "", HotKey::Restore}},
      // A word this copy does not know (a newer copy's), or none.
      {"TRIGGER paste\n", std::nullopt},
      {"TRIGGER \n", std::nullopt},
      {"TRIGGER\n", std::nullopt},
      {"TRIGGER clipboard \n", std::nullopt},
      {"trigger clipboard\n", std::nullopt},
      // Cut off before the first line's end, or nothing at all.
      {"TRIGGER clipboard", std::nullopt},
      {"", std::nullopt},
  };
  InstanceClaim first = ClaimInstance(paths_, {});
  ASSERT_EQ(first.role, InstanceRole::First);
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(std::string(row.sent)));
    const int fd = Connect(paths_.socketFile);
    ASSERT_GE(fd, 0);
    const std::size_t length = std::strlen(row.sent);
    ASSERT_EQ(::send(fd, row.sent, length, MSG_NOSIGNAL), static_cast<ssize_t>(length));
    ::shutdown(fd, SHUT_WR);
    EXPECT_EQ(NextRequest(*first.guard), row.taken);
    // The first copy has answered and closed by now.
    char answer[16] = {};
    const ssize_t got = ::recv(fd, answer, sizeof answer - 1, 0);
    EXPECT_EQ(std::string(answer, got > 0 ? static_cast<std::size_t>(got) : 0),
              row.taken ? "OK\n" : "");
    ::close(fd);
  }
}

// A copy of an older version reads a trigger and closes without an answer;
// one that hangs never answers. Neither counts as taken, nor is asked again.
TEST_F(SingleInstanceTest, UnansweredTriggerIsNotTaken) {
  for (const bool hangs : {false, true}) {
    SCOPED_TRACE(hangs ? "holder hangs" : "holder closes unanswered");
    InstanceClaim first = ClaimInstance(paths_, {});
    ASSERT_EQ(first.role, InstanceRole::First);
    int connections = 0;
    std::thread holder([&] {
      pollfd knock{first.guard->listenFd(), POLLIN, 0};
      while (::poll(&knock, 1, hangs ? 1500 : 500) == 1) {
        const int peer = ::accept(first.guard->listenFd(), nullptr, nullptr);
        if (peer < 0) break;
        ++connections;
        char buffer[256];
        while (::recv(peer, buffer, sizeof buffer, 0) > 0) {
        }
        if (hangs) {
          pollfd closed{peer, POLLRDHUP, 0};
          (void)::poll(&closed, 1, 1500);  // until the later copy gives up
        }
        ::close(peer);
      }
    });
    const InstanceClaim later =
        ClaimInstance(paths_, {"", "", HotKey::ConvertClipboard}, milliseconds(300));
    holder.join();
    EXPECT_EQ(later.role, InstanceRole::Secondary);
    EXPECT_FALSE(later.accepted);
    EXPECT_EQ(connections, 1);
  }
}

TEST(HotKeyWordsTest, EachWordNamesOneKey) {
  for (const HotKey key : {HotKey::ConvertSelection, HotKey::ConvertClipboard, HotKey::Restore}) {
    EXPECT_EQ(HotKeyNamed(HotKeyWord(key)), key) << HotKeyWord(key);
  }
  EXPECT_EQ(HotKeyNamed(""), std::nullopt);
}

TEST_F(SingleInstanceTest, EndedFirstCopyIsSucceeded) {
  {
    InstanceClaim first = ClaimInstance(paths_, {});
    ASSERT_EQ(first.role, InstanceRole::First);
  }
  EXPECT_FALSE(fs::exists(paths_.socketFile));
  InstanceClaim next = ClaimInstance(paths_, {});
  EXPECT_EQ(next.role, InstanceRole::First);
}

// A copy killed outright leaves its socket file; the kernel has dropped its
// lock, so the next copy takes over and listens on a fresh socket.
TEST_F(SingleInstanceTest, CrashedFirstCopyIsSucceeded) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstanceClaim first = ClaimInstance(paths_, {});
    const char role = first.role == InstanceRole::First ? 'F' : 'x';
    (void)::write(ready[1], &role, 1);
    ::pause();  // until killed
    ::_exit(0);
  }
  char role = 0;
  ASSERT_EQ(::read(ready[0], &role, 1), 1);
  EXPECT_EQ(role, 'F');
  EXPECT_EQ(ClaimInstance(paths_, {}, milliseconds(100)).role, InstanceRole::Secondary);

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_TRUE(fs::exists(paths_.socketFile));  // left behind

  InstanceClaim next = ClaimInstance(paths_, {});
  ASSERT_EQ(next.role, InstanceRole::First);
  const InstanceClaim later = ClaimInstance(paths_, {"id", "", std::nullopt});
  EXPECT_TRUE(later.delivered);
  EXPECT_EQ(NextRequest(*next.guard), (ActivationRequest{"id", "", std::nullopt}));
}

// Many launches at the same moment: exactly one becomes the first copy, and
// every other one reaches it.
TEST_F(SingleInstanceTest, SimultaneousLaunchesLeaveExactlyOne) {
  constexpr int kLaunches = 12;
  int start[2], release[2];
  ASSERT_EQ(::pipe(start), 0);
  ASSERT_EQ(::pipe(release), 0);
  for (int i = 0; i < kLaunches; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(start[1]);
      ::close(release[1]);
      char byte = 0;
      (void)::read(start[0], &byte, 1);  // all go when the pipe closes
      InstanceClaim claim = ClaimInstance(paths_, {});
      if (claim.role == InstanceRole::First) {
        // Hold the lock until every other launch has been decided (or, if
        // two copies wrongly became first, for a few seconds).
        pollfd wait{release[0], POLLIN, 0};
        (void)::poll(&wait, 1, 5000);
        ::_exit(10);
      }
      ::_exit(claim.role == InstanceRole::Secondary && claim.delivered ? 20 : 30);
    }
  }
  ::close(start[0]);
  ::close(start[1]);
  ::close(release[0]);

  int firsts = 0, delivered = 0;
  for (int exited = 0; exited < kLaunches; ++exited) {
    if (exited == kLaunches - 1) ::close(release[1]);
    int status = 0;
    ASSERT_GT(::waitpid(-1, &status, 0), 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10) ++firsts;
    if (WEXITSTATUS(status) == 20) ++delivered;
  }
  EXPECT_EQ(firsts, 1);
  EXPECT_EQ(delivered, kLaunches - 1);
}

TEST_F(SingleInstanceTest, UnusableLockFileIsReported) {
  fs::create_directory(paths_.lockFile);  // a folder cannot be opened for writing
  EXPECT_EQ(ClaimInstance(paths_, {}).role, InstanceRole::Unavailable);
}

TEST(InstancePathsTest, RuntimeFolderOrPrivateTmpFolder) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string runtime = saved != nullptr ? saved : "";

  ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  const auto inRuntime = DefaultInstancePaths();
  ASSERT_TRUE(inRuntime.has_value());
  EXPECT_EQ(inRuntime->lockFile, "/run/user/4242/tesmira.lock");
  EXPECT_EQ(inRuntime->socketFile, "/run/user/4242/tesmira.sock");

  ::unsetenv("XDG_RUNTIME_DIR");
  const auto inTmp = DefaultInstancePaths();
  ASSERT_TRUE(inTmp.has_value());
  const fs::path expected = fs::temp_directory_path() / ("tesmira-" + std::to_string(::getuid()));
  EXPECT_EQ(inTmp->lockFile, expected / "tesmira.lock");
  EXPECT_EQ(fs::status(expected).permissions() & fs::perms::all, fs::perms::owner_all);

  if (saved != nullptr) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

// Where /tmp/tesmira-UID was made first by someone else (any user may, where
// XDG_RUNTIME_DIR is unset), it is not used: the user's own cache folder is.
TEST(InstancePathsTest, AFolderSomeoneElseMadeIsNotUsed) {
  const fs::path base = fs::temp_directory_path() / ("tesmira-paths-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "tmp");
  fs::create_directories(base / "elsewhere");
  const fs::path planted = base / "tmp" / ("tesmira-" + std::to_string(::getuid()));
  const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
  const std::string runtime = savedRuntime != nullptr ? savedRuntime : "";
  const char* savedTmp = std::getenv("TMPDIR");
  const std::string tmp = savedTmp != nullptr ? savedTmp : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", (base / "tmp").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (base / "cache").c_str(), 1);

  struct Row {
    const char* name;
    std::function<bool()> plant;  // false: cannot be done as this user
  };
  const Row rows[] = {
      {"a symbolic link to another folder",
       [&] {
         fs::create_directory_symlink(base / "elsewhere", planted);
         return true;
       }},
      {"a folder open to all", [&] {
         fs::create_directory(planted);
         fs::permissions(planted, fs::perms::all);
         return true;
       }},
      {"a folder of another user's", [&] {
         if (::geteuid() != 0) return false;
         fs::create_directory(planted);
         fs::permissions(planted, fs::perms::owner_all);
         return ::chown(planted.c_str(), 65534, 65534) == 0;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(planted);
    fs::remove(planted);
    if (!row.plant()) continue;
    const auto paths = DefaultInstancePaths();
    ASSERT_TRUE(paths.has_value());
    EXPECT_EQ(paths->socketFile, base / "cache" / "tesmira-run" / "tesmira.sock");
    EXPECT_EQ(fs::status(base / "cache" / "tesmira-run").permissions() & fs::perms::all,
              fs::perms::owner_all);
  }

  ::unsetenv("XDG_CACHE_HOME");
  if (savedTmp != nullptr) {
    ::setenv("TMPDIR", tmp.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  if (savedRuntime != nullptr) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  fs::remove(planted);
  fs::remove_all(base);
}

TEST(ActivationRequestTest, TakenFromTheEnvironment) {
  ::setenv("DESKTOP_STARTUP_ID", "xterm-1-host_TIME99", 1);
  ::unsetenv("XDG_ACTIVATION_TOKEN");
  EXPECT_EQ(RequestFromEnvironment(), (ActivationRequest{"xterm-1-host_TIME99", "", std::nullopt}));
  ::setenv("XDG_ACTIVATION_TOKEN", "tok", 1);
  EXPECT_EQ(RequestFromEnvironment(),
            (ActivationRequest{"xterm-1-host_TIME99", "tok", std::nullopt}));
  ::unsetenv("DESKTOP_STARTUP_ID");
  ::unsetenv("XDG_ACTIVATION_TOKEN");
}

}  // namespace
}  // namespace tesmira
