#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "window/settings_storage.h"

namespace tesmira {

namespace {

// Closes the descriptor on every path out of a function.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }
  // close() reports write-back errors some file systems (NFS) hold until then.
  [[nodiscard]] bool Close() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view data) noexcept {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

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
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      tempPath = std::move(candidate);
      return UniqueFd(fd);
    }
    if (errno != EEXIST) break;
  }
  return UniqueFd(-1);
}

// After rename() the new directory entry is durable only once the directory
// itself is flushed. Best effort: the content is already safe either way.
void SyncDirectory(const std::filesystem::path& dir) noexcept {
  const std::filesystem::path& name = dir.empty() ? std::filesystem::path(".") : dir;
  UniqueFd fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) (void)::fsync(fd.get());
}

}  // namespace

FileSettingsStorage::FileSettingsStorage(std::filesystem::path path) : path_(std::move(path)) {}

std::optional<std::string> FileSettingsStorage::Read() const {
  UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

bool FileSettingsStorage::Write(std::string_view content) {
  std::filesystem::path tempPath;
  UniqueFd fd = CreateTempBeside(path_, tempPath);
  if (fd.get() < 0) return false;

  // Keep the permissions the user gave the existing file.
  struct stat existing {};
  if (::stat(path_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    (void)::fchmod(fd.get(), existing.st_mode & 07777);
  }

  const bool written = WriteAll(fd.get(), content) && ::fsync(fd.get()) == 0;
  if (!fd.Close() || !written || ::rename(tempPath.c_str(), path_.c_str()) != 0) {
    ::unlink(tempPath.c_str());
    return false;
  }
  SyncDirectory(path_.parent_path());
  return true;
}

}  // namespace tesmira
