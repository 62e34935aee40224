// Whole files on POSIX systems: read in one go, written atomically.
//
// ReadWholeFile gives the file's bytes, or nullopt when the file is missing,
// is no regular file or cannot be read. WriteFileAtomically never leaves a
// half-written file behind: the new content goes to a temporary file beside
// the target, is flushed to the disk, and then replaces the target in one
// rename. A failed write leaves the old file (or its absence) as it was and
// no temporary file; a new file keeps the permissions of the one it replaces.
//
//   if (!WriteFileAtomically(dir / "tesmira.ini", "[Options]\r\nxPos=450\r\n")) {
//     /* report */
//   }
//
// Used by the settings file (window/settings_storage.h) and the logon entry
// (shell/autostart_xdg.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tesmira {

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);
[[nodiscard]] bool WriteFileAtomically(const std::filesystem::path& path, std::string_view content);

}  // namespace tesmira
