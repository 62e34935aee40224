#include "window/settings_storage.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "base/file_posix.h"
#include "window/settings.h"

namespace tesmira {

namespace {

std::string WhyUnreadable(const SmallFile& file) {
  switch (file.state) {
    case FileState::NotRegular:
      return std::string(kSettingsNotAFile);
    case FileState::TooLarge:
      return std::string(kSettingsTooLarge);
    case FileState::Unreadable:
      if (file.error == EACCES || file.error == EPERM) return std::string(kSettingsNoRights);
      return std::string(kSettingsReadFailed) + " " + std::to_string(file.error);
    case FileState::Read:
    case FileState::Missing:
      break;
  }
  return {};
}

// "tesmira.ini.1234-0.tmp" for "tesmira.ini": the PID, or 0 for any other name.
pid_t TemporaryFileOwner(std::string_view name, std::string_view settingsName) noexcept {
  if (!name.starts_with(settingsName) || !name.ends_with(".tmp")) return 0;
  name.remove_prefix(settingsName.size());
  name.remove_suffix(4);
  if (name.empty() || name.front() != '.') return 0;
  name.remove_prefix(1);
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size() || dash > 9) return 0;
  const auto digits = [](std::string_view text) {
    for (const char c : text) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  if (!digits(name.substr(0, dash)) || !digits(name.substr(dash + 1))) return 0;
  pid_t pid = 0;
  for (const char c : name.substr(0, dash)) pid = pid * 10 + (c - '0');
  return pid;
}

// A process with this ID runs (one of another user's answers EPERM). This
// process has written nothing yet when it looks, so a file with its own ID
// is from an earlier process that had the same one.
bool Running(pid_t pid) noexcept {
  if (pid == ::getpid()) return false;
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

void RemoveStaleBeside(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t owner = TemporaryFileOwner(entry->d_name, name);
    if (owner <= 0 || Running(owner)) continue;
    (void)::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace

FileSettingsStorage::FileSettingsStorage(std::filesystem::path path) : path_(std::move(path)) {}

std::optional<std::string> FileSettingsStorage::Read() const {
  SmallFile file = ReadSmallFile(path_, kMaxSettingsFileBytes);
  if (file.state == FileState::Read) {
    read_ = true;
    return std::move(file.content);
  }
  if (file.state != FileState::Missing && !read_) {
    trouble_ = UnreadableSettingsReport(path_.string(), WhyUnreadable(file), {});
  }
  read_ = true;
  return std::nullopt;
}

bool FileSettingsStorage::Write(std::string_view content) {
  // Told once already: the settings of this run were never the file's.
  if (!trouble_.empty()) return true;
  struct stat info {};
  if (::stat(path_.c_str(), &info) == 0) {
    // Something no Read of this run has seen: not told, so a failure.
    if (!S_ISREG(info.st_mode) ||
        static_cast<std::uintmax_t>(info.st_size) > kMaxSettingsFileBytes ||
        ::access(path_.c_str(), R_OK) != 0) {
      return false;
    }
    if ((info.st_mode & 0222) == 0) return true;  // read-only: kept as the user wants it
  }
  return WriteFileAtomically(path_, content);
}

void FileSettingsStorage::RemoveStaleTemporaryFiles() const {
  RemoveStaleBeside(path_);
  const std::filesystem::path target = FollowLinks(path_);
  if (target != path_) RemoveStaleBeside(target);
}

}  // namespace tesmira
