#include "shell/autostart_xdg.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace tesmira {
namespace {

namespace fs = std::filesystem;

using testing::FileText;

// Single quotes for sh, whatever the text holds.
std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

bool HaveTool(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(DesktopExecProgramTest, QuotesThePathAndEscapesBothLevels) {
  struct Row {
    const char* name;
    std::string program;
    std::string exec;  // as it stands in the file
  };
  const Row rows[] = {
      // Nothing special: quoted all the same.
      {"plain", "/usr/bin/tesmira", R"("/usr/bin/tesmira")"},
      {"spaces", "/opt/My Apps/tesmira", R"("/opt/My Apps/tesmira")"},
      {"cyrillic", "/home/пётр/Программы/tesmira", R"("/home/пётр/Программы/tesmira")"},
      // Reserved characters that the quotes alone protect.
      {"quote-protected", "/o/'><~|&;*?#()=[]{}!^/t", R"("/o/'><~|&;*?#()=[]{}!^/t")"},
      // Escaped inside the quotes; the backslash once more for the string.
      {"double quote", R"(/o/a"b/t)", R"("/o/a\\"b/t")"},
      {"backtick", "/o/a`b/t", R"("/o/a\\`b/t")"},
      {"dollar", "/o/$HOME/t", R"("/o/\\$HOME/t")"},
      {"backslash", R"(/o/a\b/t)", R"("/o/a\\\\b/t")"},
      // Field codes; GLib needs the shell to start such a path.
      {"percent", "/o/100%f/t", R"("/bin/sh" "-c" "exec \\"\\$0\\" \\"\\$@\\"" "/o/100%%f/t")"},
      // Line breaks and tabs must not end the key.
      {"newline", "/o/a\nb/t", R"("/o/a\nb/t")"},
      {"tab and return", "/o/a\tb\rc/t", R"("/o/a\tb\rc/t")"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DesktopExecProgram(row.program), row.exec);
  }
}

class XdgAutoStartTest : public testing::TempFolderTest {
 protected:
  XdgAutoStartTest() : TempFolderTest("tesmira-autostart") {}
};

TEST_F(XdgAutoStartTest, TickWritesTheEntryUntickRemovesIt) {
  const fs::path entry = dir_ / "config" / "autostart" / "tesmira.desktop";
  XdgAutoStart autoStart(entry, "/opt/tesmira/tesmira");

  autoStart.Set(true);  // the folders do not exist yet
  EXPECT_EQ(FileText(entry), AutoStartEntryText("/opt/tesmira/tesmira"));
  EXPECT_NE(FileText(entry).find("\nExec=\"/opt/tesmira/tesmira\" -a\n"), std::string::npos);
  autoStart.Set(true);  // again: replaced, no temporary file left
  EXPECT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), fs::directory_iterator()),
            1);

  autoStart.Set(false);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_NO_THROW(autoStart.Set(false));  // a missing entry is no error
}

TEST_F(XdgAutoStartTest, UnwritableFolderThrowsWithThePath) {
  // A file where the folder should be stops even root.
  std::ofstream(dir_ / "autostart") << "a file, not a folder";
  XdgAutoStart autoStart(dir_ / "autostart" / "tesmira.desktop", "/usr/bin/tesmira");
  try {
    autoStart.Set(true);
    FAIL() << "no failure";
  } catch (const std::runtime_error& failure) {
    EXPECT_NE(std::string(failure.what()).find("tesmira.desktop"), std::string::npos)
        << failure.what();
  }
}

TEST(XdgConfigHomeTest, FollowsTheVariableOnlyWhenAbsolute) {
  struct Row {
    const char* config;  // nullptr: unset
    const char* home;
    fs::path expected;
  };
  const Row rows[] = {
      {"/x/config", "/home/u", "/x/config"},
      {nullptr, "/home/u", "/home/u/.config"},
      {"relative/config", "/home/u", "/home/u/.config"},
      {"", "/home/u", "/home/u/.config"},
  };
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string config = savedConfig != nullptr ? savedConfig : "";
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.config != nullptr ? row.config : "(unset)");
    if (row.config != nullptr) {
      ::setenv("XDG_CONFIG_HOME", row.config, 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    ::setenv("HOME", row.home, 1);
    EXPECT_EQ(XdgConfigHome(), row.expected);
    EXPECT_EQ(XdgAutoStart::DefaultEntryPath(), row.expected / "autostart" / "tesmira.desktop");
  }
  if (savedConfig != nullptr) {
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  ::setenv("HOME", home.c_str(), 1);
}

// The entry read by the real parsers: desktop-file-validate finds nothing
// wrong, and GLib's `gio launch` starts exactly the program at that path, in
// folders named with spaces, Cyrillic and every reserved character.
TEST_F(XdgAutoStartTest, DesktopToolsAndGLibRunTheExactProgram) {
  if (!HaveTool("gio") || !HaveTool("desktop-file-validate")) {
    GTEST_SKIP() << "gio (libglib2.0-bin) or desktop-file-validate (desktop-file-utils) missing";
  }
  const char* folders[] = {
      "Program Files",      "Программы Тесмиры",
      "q\"u`o$te\\s",       "res ' > < ~ | & ; * ? # ( ) [ ] { } = ! ^ ,",
      "percent %f %% %u %", "tab\there",
      "new\nline",          "$(touch pwned) `touch pwned2` ${HOME}",
  };
  const fs::path record = dir_ / "started-as";
  for (const char* folder : folders) {
    SCOPED_TRACE(folder);
    const fs::path installed = dir_ / folder;
    fs::create_directories(installed);
    const fs::path program = installed / "tesmira";
    // Records the path it was started by, and its arguments.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$*\" > " << ShellQuoted(record)
                           << "\n";
    fs::permissions(program, fs::perms::owner_all);

    const fs::path entry = dir_ / "autostart" / "tesmira.desktop";
    XdgAutoStart(entry, program.string()).Set(true);

    const std::string validate = "desktop-file-validate " + ShellQuoted(entry.string()) + " > " +
                                 ShellQuoted((dir_ / "validate.txt").string()) + " 2>&1";
    EXPECT_EQ(std::system(validate.c_str()), 0) << FileText(dir_ / "validate.txt");
    EXPECT_EQ(FileText(dir_ / "validate.txt"), "");

    fs::remove(record);
    const std::string launch = "cd " + ShellQuoted(dir_.string()) + " && gio launch " +
                               ShellQuoted(entry.string()) + " > /dev/null 2>&1";
    EXPECT_EQ(std::system(launch.c_str()), 0);
    // gio starts the program and returns; wait for its record.
    for (int i = 0; i < 200 && !fs::exists(record); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(FileText(record), program.string() + "|-a");
    EXPECT_FALSE(fs::exists(dir_ / "pwned"));
    EXPECT_FALSE(fs::exists(dir_ / "pwned2"));
  }
}

}  // namespace
}  // namespace tesmira
