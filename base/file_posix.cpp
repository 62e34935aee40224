#include "base/file_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "base/unique_fd.h"

namespace tesmira {

namespace {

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

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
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

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view content) {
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
