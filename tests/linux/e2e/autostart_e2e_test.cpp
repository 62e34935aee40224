// The logon entry, switched by the "автостарт" box found on the
// accessibility bus, and launched by GLib's own launcher (`gio launch`) from
// an install folder whose name has spaces, Cyrillic and characters the
// desktop entry format reserves.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/linux/e2e/desktop_fixture.h"
#include "tests/support/files.h"

namespace tesmira::e2e {
namespace {

using testing::FileText;

// Ends a copy the launcher started, however the test leaves.
struct EndsProcess {
  pid_t pid = -1;
  ~EndsProcess() { EndProcess(pid); }
};

class AutoStart : public DesktopTest {};

TEST_F(AutoStart, TickedBoxWritesEntryThatLaunchesProgramUntickedRemovesIt) {
  if (Env("TESMIRA_E2E_ATSPI").empty()) GTEST_SKIP() << "TESMIRA_E2E_ATSPI is not set";
  const std::filesystem::path folder = home_.root / "Мои программы" / "tesmira e2e $HOME 100% it's";
  std::filesystem::create_directories(folder);
  const std::filesystem::path copy = folder / "tesmira";
  std::filesystem::copy_file(program_, copy);
  const std::filesystem::path entry = home_.config / "autostart" / "tesmira.desktop";
  const EnvChanges accessible{{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};

  const Launched program = StartProgram(accessible, copy.string());
  ASSERT_NE(program.window, 0u);
  ASSERT_FALSE(std::filesystem::exists(entry));
  const CommandResult tick = Atspi({"toggle", std::to_string(program.process->pid()), "автостарт"});
  ASSERT_EQ(tick.out, "checked\n") << tick.err;
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(entry); }, milliseconds(5000)))
      << "ticking \"автостарт\" wrote no " << entry;
  const CommandResult valid =
      RunCommand({"desktop-file-validate", entry.string()}, milliseconds(5000));
  EXPECT_EQ(valid.status, 0) << valid.out << valid.err << FileText(entry);
  EXPECT_NE(FileText(home_.config / "tesmira" / "tesmira.ini").find("autoStart=1"),
            std::string::npos)
      << "the settings were not saved with the box";
  program.process->Stop();

  // As the session starts it at logon.
  EnvChanges env = home_.env;
  env.insert(accessible.begin(), accessible.end());
  // Output to files: the program it starts keeps gio's output open.
  Process& launch = Start({"gio", "launch", entry.string()}, "gio", env);
  ASSERT_EQ(launch.WaitExit(milliseconds(10000)), 0) << launch.Stderr() << FileText(entry);
  std::vector<WindowId> windows;
  ASSERT_TRUE(WaitUntil([&] { return !(windows = WindowsNamed(kTitle, true)).empty(); },
                        milliseconds(15000)))
      << "gio launch started no window; the entry:\n"
      << FileText(entry);
  const pid_t launched = WindowPid(windows.front());
  ASSERT_GT(launched, 0);
  const EndsProcess end{launched};
  std::error_code error;
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(launched) + "/exe", error),
            copy);

  const CommandResult untick = Atspi({"toggle", std::to_string(launched), "автостарт"});
  EXPECT_EQ(untick.out, "unchecked\n") << untick.err;
  EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(entry); }, milliseconds(5000)))
      << "unticking \"автостарт\" left " << entry;
}

}  // namespace
}  // namespace tesmira::e2e
