#include "shell/autostart_xdg.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "base/file_posix.h"
#include "base/version.h"

namespace tesmira {

namespace {

// The program's word of an Exec= line, before the string escapes: always
// quoted, so no reader has to decide whether a space or a reserved character
// needs it. Inside the quotes only these four are special.
void AppendQuotedArgument(std::string& out, std::string_view arg) {
  out += '"';
  for (const char c : arg) {
    switch (c) {
      case '"':
      case '`':
      case '$':
      case '\\':
        out += '\\';
        out += c;
        break;
      case '%':
        out += "%%";
        break;
      default:
        out += c;
    }
  }
  out += '"';
}

// The escapes every value of type string has in a desktop entry. A line
// break must not reach the file as such: it would end the key.
std::string EscapeStringValue(std::string_view value) {
  std::string out;
  out.reserve(value.size() + value.size() / 4);
  for (const char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::filesystem::path HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  // A session started without $HOME (some service managers do that).
  const passwd* user = ::getpwuid(::getuid());
  if (user != nullptr && user->pw_dir != nullptr) return user->pw_dir;
  return "/";
}

}  // namespace

std::string DesktopExecProgram(std::string_view program) {
  std::string words;
  if (program.find('%') != std::string_view::npos) {
    // GLib checks that the program exists before it replaces %% by %, so it
    // would look for a path with the percent signs doubled and refuse the
    // entry. Started through the shell, the first word is /bin/sh, and the
    // path arrives whole as $0 after the replacement.
    for (const std::string_view word : {"/bin/sh", "-c", "exec \"$0\" \"$@\""}) {
      AppendQuotedArgument(words, word);
      words += ' ';
    }
  }
  AppendQuotedArgument(words, program);
  return EscapeStringValue(words);
}

std::string AutoStartEntryText(std::string_view program) {
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=" TESMIRA_APP_TITLE
      "\n"
      "Comment=Дата словами по горячей клавише\n"
      "Exec=";
  // "-a" as on Windows: it marks a start at logon and the program ignores it.
  text += DesktopExecProgram(program);
  text += " -a";
  text +=
      "\n"
      "Icon=tesmira\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  return text;
}

std::filesystem::path XdgConfigHome() {
  // Relative values are invalid by the XDG base directory rules and ignored.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return config;
  return HomeFolder() / ".config";
}

XdgAutoStart::XdgAutoStart(std::filesystem::path entryPath, std::string program)
    : entryPath_(std::move(entryPath)), program_(std::move(program)) {}

std::filesystem::path XdgAutoStart::DefaultEntryPath() {
  return XdgConfigHome() / "autostart" / "tesmira.desktop";
}

void XdgAutoStart::Set(bool enabled) {
  std::error_code error;
  if (!enabled) {
    // A missing entry is what was asked for; other failures are quiet too,
    // as deleting the Windows value is.
    std::filesystem::remove(entryPath_, error);
    return;
  }
  std::filesystem::create_directories(entryPath_.parent_path(), error);
  if (!WriteFileAtomically(entryPath_, AutoStartEntryText(program_))) {
    throw std::runtime_error("Failed to set data for '" + entryPath_.string() + "'");
  }
}

}  // namespace tesmira
