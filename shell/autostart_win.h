// The logon entry that starts the program with Windows: a string value in the
// current user's Run key,
//
//   HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Run
//     "Tesmira 1.03" = "\"C:\Tools\tesmira.exe\" -a"
//
// The path is quoted: Windows runs the value as a command line, and an
// unquoted "C:\Program Files\..." would start C:\Program.exe if one existed.
// The "-a" tells nothing to the program; it only marks a start by Windows.
//
// The key is opened for each change and closed again; nothing is kept.
#pragma once

#include <string>

#include "window/platform.h"

namespace tesmira {

// "\"<path of this executable>\" -a"; empty when the path cannot be had.
std::wstring AutoStartCommandOfThisExe();

class WinAutoStart final : public AutoStart {
 public:
  // `name` is the value's name (the window caption), `command` its data.
  WinAutoStart(std::wstring name, std::wstring command)
      : name_(std::move(name)), command_(std::move(command)) {}

  // Set(true) writes the value, throwing std::runtime_error
  // "Failed to set data for '<name>'" when it cannot; Set(false) deletes it,
  // and a value or key that is not there is no error.
  void Set(bool enabled) override;

 private:
  std::wstring name_;
  std::wstring command_;
};

}  // namespace tesmira
