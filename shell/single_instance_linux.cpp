#include "shell/single_instance_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "base/file_posix.h"

namespace tesmira {

namespace {

constexpr std::string_view kGreeting = "ACTIVATE\n";
constexpr std::string_view kTrigger = "TRIGGER ";
constexpr std::string_view kAnswer = "OK\n";
constexpr std::string_view kStartupIdKey = "DESKTOP_STARTUP_ID=";
constexpr std::string_view kTokenKey = "XDG_ACTIVATION_TOKEN=";
constexpr std::size_t kMaxRequest = 4096;
// A later copy writes its request at once; a client that dribbles or says
// nothing is dropped after this, whatever it sends meanwhile.
constexpr auto kRequestLimit = std::chrono::milliseconds(1000);
// Connections heard at once; more are closed unheard.
constexpr std::size_t kMaxPeers = 16;
constexpr int kBacklog = 64;  // a burst of launches queues here until the loop drains it
constexpr auto kRetryPause = std::chrono::milliseconds(20);

// The address of the socket file. A socket's path has room for 107 bytes;
// one in a deeper folder is named through that folder, opened here and
// reached as /proc/self/fd/N, which the kernel follows as it would the
// folder's own path. The folder stays open as long as the address is used.
class SocketAddress {
 public:
  explicit SocketAddress(const std::filesystem::path& socketFile) noexcept {
    address_.sun_family = AF_UNIX;
    const std::string& name = socketFile.native();
    if (name.empty()) return;
    if (name.size() < sizeof address_.sun_path) {
      std::memcpy(address_.sun_path, name.c_str(), name.size() + 1);
      valid_ = true;
      return;
    }
    const std::string file = socketFile.filename().native();
    folder_ = UniqueFd(::open(socketFile.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder_.valid() || file.empty()) return;
    const int length = std::snprintf(address_.sun_path, sizeof address_.sun_path,
                                     "/proc/self/fd/%d/%s", folder_.get(), file.c_str());
    valid_ = length > 0 && static_cast<std::size_t>(length) < sizeof address_.sun_path;
  }

  bool valid() const noexcept { return valid_; }
  const sockaddr* get() const noexcept { return reinterpret_cast<const sockaddr*>(&address_); }
  static constexpr socklen_t size() noexcept { return sizeof(sockaddr_un); }

 private:
  sockaddr_un address_{};
  UniqueFd folder_;
  bool valid_ = false;
};

// An id with a line break could forge a second key; launchers never make one.
std::string OneLine(std::string_view value) {
  return value.find_first_of("\r\n") == std::string_view::npos ? std::string(value) : std::string();
}

std::string Encode(const ActivationRequest& request) {
  std::string message;
  if (request.hotKey) {
    message.append(kTrigger).append(HotKeyWord(*request.hotKey)).append("\n");
  } else {
    message.append(kGreeting);
  }
  message.append(kStartupIdKey).append(OneLine(request.startupId)).append("\n");
  message.append(kTokenKey).append(OneLine(request.activationToken)).append("\n");
  return message;
}

std::optional<ActivationRequest> Decode(std::string_view message) {
  ActivationRequest request;
  const std::size_t firstEnd = message.find('\n');
  if (firstEnd == std::string_view::npos) return std::nullopt;
  const std::string_view first = message.substr(0, firstEnd + 1);
  if (first.substr(0, kTrigger.size()) == kTrigger) {
    request.hotKey = HotKeyNamed(first.substr(kTrigger.size(), firstEnd - kTrigger.size()));
    if (!request.hotKey) return std::nullopt;  // a word of a newer copy
  } else if (first != kGreeting) {
    return std::nullopt;
  }
  message.remove_prefix(firstEnd + 1);
  while (!message.empty()) {
    const std::size_t end = message.find('\n');
    if (end == std::string_view::npos) break;  // cut off: ignore the rest
    const std::string_view line = message.substr(0, end);
    message.remove_prefix(end + 1);
    if (line.substr(0, kStartupIdKey.size()) == kStartupIdKey) {
      request.startupId = line.substr(kStartupIdKey.size());
    } else if (line.substr(0, kTokenKey.size()) == kTokenKey) {
      request.activationToken = line.substr(kTokenKey.size());
    }
  }
  return request;
}

// The first copy's listening socket. The file a crashed copy left behind
// would make bind() fail; only the lock holder gets here, so it is stale.
UniqueFd Listen(const std::filesystem::path& socketFile) noexcept {
  const SocketAddress address(socketFile);
  if (!address.valid()) return UniqueFd();
  ::unlink(socketFile.c_str());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return UniqueFd();
  if (::bind(fd.get(), address.get(), address.size()) != 0) {
    return UniqueFd();
  }
  if (::listen(fd.get(), kBacklog) != 0) {
    ::unlink(socketFile.c_str());
    return UniqueFd();
  }
  return fd;
}

// What came of handing a request over.
enum class Delivery { NotConnected, Written, Accepted };

// Milliseconds left until `deadline`, never below 0.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) noexcept {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
}

// Waits until `deadline` for the holder's answer to a request with a hot key.
bool AnswerCame(int fd, std::chrono::steady_clock::time_point deadline) noexcept {
  std::string answer;
  char buffer[16];
  while (answer.size() < kAnswer.size()) {
    pollfd readable{fd, POLLIN, 0};
    const int ready = ::poll(&readable, 1, MillisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) return false;  // closed unanswered: the holder does not know the request
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  return answer.substr(0, kAnswer.size()) == kAnswer;
}

// Every step has to be done by `deadline`: a first copy that is stopped or
// hung fills its queue of connections, and connect() would then wait for
// ever.
Delivery Deliver(const std::filesystem::path& socketFile, const ActivationRequest& request,
                 std::chrono::steady_clock::time_point deadline) noexcept {
  const SocketAddress address(socketFile);
  if (!address.valid()) return Delivery::NotConnected;
  const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return Delivery::NotConnected;
  for (;;) {
    if (::connect(fd.get(), address.get(), address.size()) == 0) {
      break;
    }
    if (errno == EINTR) continue;
    // A full queue: the holder is busy (or stopped); try again shortly.
    if (errno != EAGAIN || std::chrono::steady_clock::now() >= deadline) {
      return Delivery::NotConnected;
    }
    std::this_thread::sleep_for(kRetryPause);
  }
  try {
    if (!WriteAll(fd.get(), Encode(request), deadline)) return Delivery::NotConnected;
  } catch (...) {
    return Delivery::NotConnected;
  }
  if (!request.hotKey) return Delivery::Written;
  // The holder reads up to the end of the request, then answers.
  (void)::shutdown(fd.get(), SHUT_WR);
  return AnswerCame(fd.get(), deadline) ? Delivery::Accepted : Delivery::Written;
}

// A folder only this user can enter: created if missing; an existing one
// must be a real folder (no symbolic link planted by someone else), owned by
// the user, with no access for others.
bool IsPrivateFolder(const std::filesystem::path& dir) noexcept {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

}  // namespace

std::optional<InstancePaths> DefaultInstancePaths() {
  std::filesystem::path dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    dir = runtime;
  } else {
    std::error_code error;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(error);
    if (error) tmp = "/tmp";
    dir = tmp / ("tesmira-" + std::to_string(::getuid()));
    if (!IsPrivateFolder(dir)) {
      // Someone else made that folder first (any user may, in /tmp): the
      // user's own cache folder instead, which no one else can enter.
      const char* cache = std::getenv("XDG_CACHE_HOME");
      const char* home = std::getenv("HOME");
      std::filesystem::path base;
      if (cache != nullptr && cache[0] == '/') {
        base = cache;
      } else if (home != nullptr && home[0] == '/') {
        base = std::filesystem::path(home) / ".cache";
      } else {
        return std::nullopt;
      }
      std::filesystem::create_directories(base, error);
      dir = base / "tesmira-run";
      if (!IsPrivateFolder(dir)) return std::nullopt;
    }
  }
  return InstancePaths{dir / "tesmira.lock", dir / "tesmira.sock"};
}

ActivationRequest RequestFromEnvironment() {
  ActivationRequest request;
  if (const char* id = std::getenv("DESKTOP_STARTUP_ID")) request.startupId = id;
  if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN")) request.activationToken = token;
  return request;
}

InstanceGuard::~InstanceGuard() {
  // The socket file goes while the lock still holds, so it cannot be the
  // file of a copy started after this one. Then the socket closes, then the
  // lock (the members' order).
  if (listenFd_.valid()) ::unlink(socketFile_.c_str());
}

namespace {

// Reads what has arrived on a connection; whether its request is still
// coming, complete (the writer's end of it came), or never will be.
enum class Reading { Coming, Whole, Dead };

Reading ReadArrived(int fd, std::string& message) noexcept {
  char buffer[512];
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got > 0) {
      try {
        message.append(buffer, static_cast<std::size_t>(got));
      } catch (...) {
        return Reading::Dead;
      }
      if (message.size() > kMaxRequest) return Reading::Dead;
      continue;
    }
    if (got == 0) return Reading::Whole;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? Reading::Coming : Reading::Dead;
  }
}

}  // namespace

std::vector<ActivationRequest> InstanceGuard::Serve() {
  std::vector<ActivationRequest> requests;
  if (!listenFd_.valid()) return requests;
  const auto now = std::chrono::steady_clock::now();
  const auto take = [&requests](Peer& peer) {
    if (std::optional<ActivationRequest> request = Decode(peer.message)) {
      // The answer is a few bytes into an empty socket buffer; a copy that
      // only writes and leaves has gone by now, no matter.
      (void)WriteAll(peer.fd.get(), kAnswer);
      requests.push_back(std::move(*request));
    }
  };

  for (;;) {
    UniqueFd fd(::accept4(listenFd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd.valid()) {
      if (errno == EINTR) continue;
      break;  // none waiting (or out of descriptors: they wait in the backlog)
    }
    // Only this user's own programs may bring the window forward.
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        credentials.uid != ::getuid()) {
      continue;
    }
    // A later copy has written its request by the time it is taken here.
    Peer peer{std::move(fd), {}, now + kRequestLimit};
    switch (ReadArrived(peer.fd.get(), peer.message)) {
      case Reading::Whole:
        take(peer);
        break;
      case Reading::Dead:
        break;
      case Reading::Coming:
        // A flood of connections that say nothing pushes out the oldest.
        if (peers_.size() >= kMaxPeers) peers_.erase(peers_.begin());
        peers_.push_back(std::move(peer));
        break;
    }
  }

  for (auto it = peers_.begin(); it != peers_.end();) {
    const Reading reading = ReadArrived(it->fd.get(), it->message);
    if (reading == Reading::Coming && now < it->deadline) {
      ++it;
      continue;
    }
    if (reading == Reading::Whole) take(*it);
    it = peers_.erase(it);
  }
  return requests;
}

std::optional<std::chrono::steady_clock::time_point> InstanceGuard::NextDeadline() const {
  std::optional<std::chrono::steady_clock::time_point> next;
  for (const Peer& peer : peers_) {
    if (!next || peer.deadline < *next) next = peer.deadline;
  }
  return next;
}

void InstanceGuard::LeaveToOtherProcess() noexcept {
  listenFd_ = UniqueFd();
  lockFd_ = UniqueFd();
}

InstanceClaim ClaimInstance(const InstancePaths& paths, const ActivationRequest& request,
                            std::chrono::milliseconds patience) {
  InstanceClaim claim;
  UniqueFd lock(::open(paths.lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) return claim;

  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      UniqueFd listenFd = Listen(paths.socketFile);
      claim.role = InstanceRole::First;
      claim.guard =
          std::make_unique<InstanceGuard>(std::move(lock), std::move(listenFd), paths.socketFile);
      return claim;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return claim;

    // Held: the holder may still be between taking the lock and listening,
    // or may just have ended, in which case the lock is free next time.
    claim.role = InstanceRole::Secondary;
    // A holder that read the request and did not take it is not asked again.
    const Delivery delivery = Deliver(paths.socketFile, request, deadline);
    if (delivery != Delivery::NotConnected) {
      claim.delivered = true;
      claim.accepted = delivery == Delivery::Accepted;
      return claim;
    }
    if (std::chrono::steady_clock::now() >= deadline) return claim;
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace tesmira
