// Whole files on POSIX systems: read in one go, written atomically; and
// whole writes to a file, pipe or socket (WriteAll).
//
// ReadSmallFile reads a file the program keeps (a settings file) and says
// what stands in its place when it cannot: nothing, something that is no
// regular file (a folder, a FIFO, a device), a file larger than the caller
// takes, or one the process may not read. It opens nothing but regular
// files, and never blocks: a FIFO or a device put in the file's place is
// named, not opened for reading. ReadWholeFile is the same without a size
// bound, giving nullopt for all of those.
//
// WriteFileAtomically never leaves a half-written file behind: the new
// content goes to a temporary file beside the target ("NAME.PID-N.tmp"), is
// flushed to the disk, and then replaces the target in one rename. A failed
// write leaves the old file (or its absence) as it was and no temporary file;
// a new file keeps the permissions of the one it replaces. A target that is a
// symbolic link (a settings file kept in a dotfiles repository) stays a link:
// the file it leads to is replaced, in that file's folder.
//
//   const SmallFile file = ReadSmallFile(dir / "tesmira.ini", 64 * 1024);
//   if (file.state == FileState::Read) Use(file.content);
//   if (!WriteFileAtomically(dir / "tesmira.ini", "[Options]\r\nxPos=450\r\n")) {
//     /* report */
//   }
//
// Used by the settings file (window/settings_storage.h), tesmira-cli's
// --settings, and the logon entry (shell/autostart_xdg.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tesmira {

enum class FileState {
  Read,        // `content` holds the whole file
  Missing,     // no such file (a dangling link counts as none)
  NotRegular,  // a folder, FIFO, socket or device
  TooLarge,    // a regular file of more than the bound
  Unreadable,  // not ours to read, or the read failed: `error` says why
};

struct SmallFile {
  FileState state = FileState::Missing;
  std::string content;
  int error = 0;  // errno, for Unreadable
};

SmallFile ReadSmallFile(const std::filesystem::path& path, std::size_t maxBytes);
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Where a write to `path` lands: the file a chain of symbolic links leads to
// (relative links count from the link's folder), or `path` itself.
std::filesystem::path FollowLinks(const std::filesystem::path& path);

[[nodiscard]] bool WriteFileAtomically(const std::filesystem::path& path, std::string_view content);

// Writes all of `data` to `fd` (a file, a pipe or a socket), going on after
// signals; on a non-blocking `fd` it waits for room until `deadline`. A
// socket whose reader has gone fails the write instead of raising SIGPIPE
// (a pipe's reader gone still raises it). False when the write fails or the
// deadline passes.
[[nodiscard]] bool WriteAll(int fd, std::string_view data,
                            std::chrono::steady_clock::time_point deadline =
                                std::chrono::steady_clock::time_point::max()) noexcept;

}  // namespace tesmira
