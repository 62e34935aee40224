// tesmira --trigger: a desktop's own key binding runs the command, and the
// running copy does the hot key's work (the words on CLIPBOARD, the window
// back); with no copy running, one starts in the notification area first.
// A wrong word ends with status 2 and starts nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/linux/e2e/desktop_fixture.h"

namespace tesmira::e2e {
namespace {

// Runs the program a second time with --trigger, as a desktop's key binding would, and checks what
// that causes elsewhere: the clipboard's text, the window's state and the number of copies.
// RunTrigger waits for the command only, so the tests then poll for the effect. Copies that a
// trigger started are not in the fixture's processes_, so AdoptedCopies finds them through /proc;
// the tests count them and TearDown ends them.
constexpr char kDate[] = "13.04.1999";
constexpr char kHint[] = "tesmira: --trigger ждёт selection, clipboard или restore\n";
constexpr milliseconds kTriggerLimit(20000);

class Trigger : public DesktopTest {
 protected:
  // Goes before the base class's TearDown because the search still reads the fixture's process
  // list and program path.
  void TearDown() override {
    for (const pid_t pid : AdoptedCopies()) EndProcess(pid);
    DesktopTest::TearDown();
  }

  CommandResult RunTrigger(const std::vector<std::string>& args) {
    std::vector<std::string> argv{program_};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, kTriggerLimit, home_.env);
  }

  // Copies of the program this suite did not start itself: those a trigger
  // started, adopted by the suite when the trigger ended.
  std::vector<pid_t> AdoptedCopies() {
    // Processes started by the fixture can be children of this process running the same program
    // too, so the parent and the executable alone would not tell them from adopted copies.
    std::set<pid_t> own;
    for (Process& process : processes_) own.insert(process.pid());
    std::error_code error;
    // The exe link in /proc holds a resolved path, so program_ is resolved as well; a symlink in
    // it would otherwise make the comparison fail.
    const std::filesystem::path program = std::filesystem::canonical(program_, error);
    std::vector<pid_t> copies;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename().string();
      // Only all-digit names are processes; entries such as "meminfo" are passed over, and stoi
      // below needs digits.
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = std::stoi(name);
      std::ifstream stat(entry.path() / "stat");
      std::string text;
      std::getline(stat, text);
      const std::size_t close = text.rfind(')');
      // A process may end between the listing and the read; its text is then empty, no parenthesis
      // is found and it is skipped.
      if (close == std::string::npos) continue;
      // The name in parentheses may itself hold spaces and parentheses, so the fields are counted
      // from the last one: "812 (a) b) S 700 1" leaves "S 700 1", which gives state S and parent
      // 700.
      std::istringstream fields(text.substr(close + 2));
      char state = 0;
      pid_t parent = 0;
      fields >> state >> parent;
      std::error_code linkError;
      // State Z is a process that has ended but has not been reaped, so it does not count as a
      // running copy.
      if (parent != ::getpid() || own.count(pid) != 0 || state == 'Z' ||
          std::filesystem::read_symlink(entry.path() / "exe", linkError) != program) {
        continue;
      }
      copies.push_back(pid);
    }
    return copies;
  }

  // For a trigger that was accepted: status 0 within the limit and nothing at all on stderr, so
  // even a stray warning fails the test.
  void ExpectTaken(const CommandResult& result) {
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(result.timedOut);
    // Never the report a plain second start gives.
    EXPECT_EQ(result.err.find(kAlreadyRunning), std::string::npos) << result.err;
    EXPECT_EQ(result.err, "");
  }
};

TEST_F(Trigger, RunningCopyConvertsSelectionAndClipboard) {
  struct Row {
    const char* word;
    const char* selection;  // the one the hot key converts
    const char* text;
    const char* words;
  };
  const Row rows[] = {
      {"selection", "primary", kDate, kDateWords},
      {"selection", "primary", "«13» апреля 1999 г.", kDateWords},
      {"clipboard", "clipboard", kDate, kDateWords},
      {"clipboard", "clipboard", "1999", kYearWords},
  };
  const Launched program = StartProgram();
  ASSERT_NE(program.window, 0u);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.word) + " over \"" + row.text + "\"");
    // Several rows expect the same words. Without this, the words left by the row before could
    // satisfy the wait.
    x_.ClearSelection("CLIPBOARD");
    Process xclip = OfferSelection(row.selection, row.text, home_.root / "xclip");
    ASSERT_EQ(ReadSelection(row.selection), row.text);
    // Counting starts once xclip is known to serve the text, so its own taking of the clipboard is
    // not counted and the program's single change gives 1.
    x_.StartCountingClipboard();
    ExpectTaken(RunTrigger({"--trigger", row.word}));
    EXPECT_EQ(WaitForSelection("clipboard", row.words, milliseconds(5000)), row.words);
    EXPECT_EQ(x_.ClipboardChanges(), 1);
    EXPECT_TRUE(Dialogs(kTitle).empty()) << "a message box appeared";
  }
  EXPECT_TRUE(program.process->Running());
  EXPECT_TRUE(AdoptedCopies().empty()) << "a trigger started a second copy";
}

TEST_F(Trigger, RestoreBringsTheWindowBack) {
  const Launched program = StartProgram();
  ASSERT_NE(program.window, 0u);
  struct Row {
    const char* name;
    bool tray;  // trayer runs: minimising hides the window in the tray
    const char* hiddenState;
  };
  const Row rows[] = {
      {"minimised", false, "Iconic"},
      {"hidden in the tray", true, "Withdrawn"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows' order matters: trayer starts only for the second one, so the first minimises with
    // no tray present. The program is already running and must find the tray later.
    if (row.tray) StartTrayer();
    Minimise(program.window);
    ASSERT_TRUE(WaitState(program.window, row.hiddenState)) << WmState(program.window);
    // Uses the form with "=", where the other tests give the word as a separate argument.
    ExpectTaken(RunTrigger({"--trigger=restore"}));
    EXPECT_TRUE(WaitShown(program.window)) << "the window did not come back";
  }
  EXPECT_EQ(WindowsNamed(kTitle, true).size(), 1u);
}

TEST_F(Trigger, WithoutRunningCopyStartsOneInTheTray) {
  StartTrayer();
  Process xclip = OfferSelection("clipboard", kDate, home_.root / "xclip");
  ASSERT_EQ(ReadSelection("clipboard"), kDate);
  ExpectTaken(RunTrigger({"--trigger", "clipboard"}));
  EXPECT_EQ(WaitForSelection("clipboard", kDateWords, milliseconds(5000)), kDateWords);
  // Kept for the comparison at the end: the same list of PIDs there shows that the later triggers
  // neither started another copy nor replaced this one.
  const std::vector<pid_t> copies = AdoptedCopies();
  ASSERT_EQ(copies.size(), 1u) << "not one copy runs";
  EXPECT_TRUE(WindowsNamed(kTitle, true).empty()) << "the started copy shows its window";
  EXPECT_TRUE(Dialogs(kTitle).empty()) << "a message box appeared";

  // The started copy is the running one: later triggers go to it.
  x_.ClearSelection("CLIPBOARD");
  Process again = OfferSelection("clipboard", "1999", home_.root / "xclip");
  ExpectTaken(RunTrigger({"--trigger", "clipboard"}));
  EXPECT_EQ(WaitForSelection("clipboard", kYearWords, milliseconds(5000)), kYearWords);
  ExpectTaken(RunTrigger({"--trigger", "restore"}));
  std::vector<WindowId> shown;
  EXPECT_TRUE(
      WaitUntil([&] { return !(shown = WindowsNamed(kTitle, true)).empty(); }, milliseconds(5000)))
      << "restore did not show the window";
  if (!shown.empty()) {
    // The window that appears must belong to the copy the first trigger started.
    EXPECT_EQ(WindowPid(shown.front()), copies.front());
  }
  EXPECT_EQ(AdoptedCopies(), copies);
}

// With nowhere to hide, the started copy's window waits minimised.
TEST_F(Trigger, WithoutTrayTheStartedCopyWaitsMinimised) {
  Process xclip = OfferSelection("clipboard", "1999", home_.root / "xclip");
  ExpectTaken(RunTrigger({"--trigger", "clipboard"}));
  EXPECT_EQ(WaitForSelection("clipboard", kYearWords, milliseconds(5000)), kYearWords);
  ASSERT_EQ(AdoptedCopies().size(), 1u) << "not one copy runs";
  std::vector<WindowId> windows;
  // The list is assigned inside the condition, so windows holds the result of the last look when
  // the wait ends.
  ASSERT_TRUE(WaitUntil([&] { return !(windows = WindowsNamed(kTitle, false)).empty(); },
                        milliseconds(5000)))
      << "the started copy has no window";
  EXPECT_TRUE(WaitState(windows.front(), "Iconic")) << WmState(windows.front());
}

TEST_F(Trigger, WrongWordExitsWithHintAndStartsNothing) {
  // In turn: no word, an unknown word, a known word in the wrong case, an empty word after "=",
  // and the option given twice with words that are valid on their own.
  const std::vector<std::string> rows[] = {
      {"--trigger"},
      {"--trigger", "paste"},
      {"--trigger", "Clipboard"},
      {"--trigger="},
      {"--trigger", "clipboard", "--trigger", "restore"},
  };
  // With the clipboard left without an owner first, an owner found at the end would mean that a
  // refused command had still put something there.
  x_.ClearSelection("CLIPBOARD");
  for (const std::vector<std::string>& args : rows) {
    std::string shown;
    for (const std::string& arg : args) shown += " " + arg;
    SCOPED_TRACE("tesmira" + shown);
    const CommandResult result = RunTrigger(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, kHint);
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(std::filesystem::exists(home_.runtime / "tesmira.sock")) << "a copy listens";
    EXPECT_TRUE(AdoptedCopies().empty()) << "a copy was started";
  }
  // Checked after all the rows, so a window that one of the earlier commands opened late is
  // noticed too.
  EXPECT_TRUE(WindowsNamed(kTitle, false).empty());
  EXPECT_EQ(x_.SelectionOwner("CLIPBOARD"), 0u);
}

}  // namespace
}  // namespace tesmira::e2e
