#include "base/file_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "base/unique_fd.h"

namespace tesmira {

bool WriteAll(int fd, std::string_view data,
              std::chrono::steady_clock::time_point deadline) noexcept {
  bool socket = true;  // until the system says otherwise
  while (!data.empty()) {
    const ssize_t written = socket ? ::send(fd, data.data(), data.size(), MSG_NOSIGNAL)
                                   : ::write(fd, data.data(), data.size());
    if (written >= 0) {
      data.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == ENOTSOCK && socket) {
      socket = false;
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd writable{fd, POLLOUT, 0};
    const auto wait =
        static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 1 << 30));
    if (::poll(&writable, 1, wait) < 0 && errno != EINTR) return false;
  }
  return true;
}

namespace {

// A fresh file beside the target. O_EXCL keeps two writers (two copies of the
// program, or a leftover from a crash) from sharing one temporary file; the
// mode 0666 lets the umask decide, as for any file the user creates.
UniqueFd CreateTempBeside(const std::filesystem::path& target, std::filesystem::path& tempPath) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld-%u.tmp", static_cast<long>(::getpid()), counter++);
    std::filesystem::path candidate = target;
    candidate += suffix;
    UniqueFd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.valid()) {
      tempPath = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST) break;
  }
  return UniqueFd();
}

// After rename() the new directory entry is durable only once the directory
// itself is flushed. Best effort: the content is already safe either way.
void SyncDirectory(const std::filesystem::path& dir) noexcept {
  const std::filesystem::path& name = dir.empty() ? std::filesystem::path(".") : dir;
  const UniqueFd fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) (void)::fsync(fd.get());
}

}  // namespace

SmallFile ReadSmallFile(const std::filesystem::path& path, std::size_t maxBytes) {
  SmallFile file;
  const auto failed = [&file](FileState state, int error = 0) {
    file.state = state;
    file.error = error;
    file.content.clear();
    return std::move(file);
  };
  // Looked at before it is opened: opening a FIFO for reading waits for a
  // writer, and opening a device may do something of its own.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    return error == ENOENT || error == ENOTDIR ? failed(FileState::Missing)
                                               : failed(FileState::Unreadable, error);
  }
  if (!S_ISREG(info.st_mode)) return failed(FileState::NotRegular);
  if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) return failed(FileState::TooLarge);

  // O_NONBLOCK: something else put in its place since is still not waited on.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) {
    const int error = errno;
    return error == ENOENT ? failed(FileState::Missing) : failed(FileState::Unreadable, error);
  }
  if (::fstat(fd.get(), &info) != 0) return failed(FileState::Unreadable, errno);
  if (!S_ISREG(info.st_mode)) return failed(FileState::NotRegular);
  // The file may grow while it is read: one byte past the bound tells.
  const std::size_t limit = maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;
  char buffer[4096];
  while (file.content.size() < limit) {
    const std::size_t want = std::min(sizeof buffer, limit - file.content.size());
    const ssize_t got = ::read(fd.get(), buffer, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return failed(FileState::Unreadable, errno);
    }
    if (got == 0) break;
    file.content.append(buffer, static_cast<std::size_t>(got));
  }
  if (file.content.size() > maxBytes) return failed(FileState::TooLarge);
  file.state = FileState::Read;
  return file;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  SmallFile file = ReadSmallFile(path, SIZE_MAX);
  if (file.state != FileState::Read) return std::nullopt;
  return std::move(file.content);
}

std::filesystem::path FollowLinks(const std::filesystem::path& path) {
  std::filesystem::path at = path;
  // As many links as the kernel follows in one path before it gives up.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    char target[PATH_MAX];
    const ssize_t length = ::readlink(at.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return at;
    const std::filesystem::path next(std::string(target, static_cast<std::size_t>(length)));
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return at;  // a loop: the rename fails on it no worse than on the link
}

bool WriteFileAtomically(const std::filesystem::path& link, std::string_view content) {
  // The rename replaces the directory entry it names: for a link, that of
  // the file it leads to, so the link stays.
  const std::filesystem::path path = FollowLinks(link);
  std::filesystem::path tempPath;
  UniqueFd fd = CreateTempBeside(path, tempPath);
  if (!fd.valid()) return false;

  // Keep the permissions the user gave the existing file.
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    (void)::fchmod(fd.get(), existing.st_mode & 07777);
  }

  const bool written = WriteAll(fd.get(), content) && ::fsync(fd.get()) == 0;
  // close() reports write-back errors some file systems (NFS) hold until then.
  if (!fd.Close() || !written || ::rename(tempPath.c_str(), path.c_str()) != 0) {
    ::unlink(tempPath.c_str());
    return false;
  }
  SyncDirectory(path.parent_path());
  return true;
}

}  // namespace tesmira
