// XdgAutoStart: the logon entry of a freedesktop.org desktop.
//
// A desktop session starts at logon every program that has an entry in
// $XDG_CONFIG_HOME/autostart (GNOME, KDE, Xfce, Fly, MATE, LXQt all follow the
// XDG Autostart rules). Set(true) writes tesmira.desktop there, replacing an
// older one in one step; Set(false) removes it.
//
//   XdgAutoStart autoStart(XdgAutoStart::DefaultEntryPath(), "/opt/Моё & co/tesmira");
//   autoStart.Set(true);  // throws std::runtime_error when it cannot be written
//
// The program's path goes into the Exec= key quoted and escaped so that every
// reader of desktop entries (GLib, KDE, the xdg tools) gives back exactly
// the path, whatever characters the install folder has; see DesktopExecProgram.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "window/platform.h"

namespace tesmira {

// The start of an Exec= value that runs `program`, taken literally by every
// reader. Both levels of the Desktop Entry format are applied: the path is
// put in double quotes with ", `, $ and \ escaped by a backslash, and % is
// doubled (it introduces field codes such as %f); then the result gets the
// string escapes of every desktop-entry value (\ becomes \\, line breaks and
// tabs become \n, \r, \t). A path with a % is started through /bin/sh,
// since GLib looks for the program before it undoes the doubling.
std::string DesktopExecProgram(std::string_view program);

// The whole tesmira.desktop written for the logon entry, lines ending in \n.
std::string AutoStartEntryText(std::string_view program);

class XdgAutoStart final : public AutoStart {
 public:
  XdgAutoStart(std::filesystem::path entryPath, std::string program);

  // $XDG_CONFIG_HOME/autostart/tesmira.desktop; $XDG_CONFIG_HOME falls back
  // to ~/.config when it is unset or not an absolute path.
  static std::filesystem::path DefaultEntryPath();

  void Set(bool enabled) override;

  const std::filesystem::path& entryPath() const noexcept { return entryPath_; }

 private:
  std::filesystem::path entryPath_;
  std::string program_;
};

// $XDG_CONFIG_HOME, or ~/.config (the home folder from $HOME or, failing that,
// the password database).
std::filesystem::path XdgConfigHome();

}  // namespace tesmira
