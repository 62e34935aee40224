#include "shell/command_line_linux.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tesmira {
namespace {

// Labels a failing row. The brackets make a trailing space or empty last argument visible:
// "--trigger" and "" give "[--trigger ]", and no arguments give "[]".
std::string Joined(const std::vector<const char*>& args) {
  std::string text;
  for (const char* arg : args) text.append(text.empty() ? "" : " ").append(arg);
  return "[" + text + "]";
}

TEST(CommandLineTest, TriggerWordsAndMistakes) {
  constexpr std::optional<HotKey> kNone;
  struct Row {
    std::vector<const char*> args;  // after the program's name
    // A wrong row expects no trigger either, even where each repeated request would be valid
    // alone.
    bool wrong;
    std::optional<HotKey> trigger;
  };
  const Row rows[] = {
      // A plain start, also with options that are Qt's.
      {{}, false, kNone},
      {{"-platform", "offscreen"}, false, kNone},
      // Each word, as two arguments and as one.
      {{"--trigger", "selection"}, false, HotKey::ConvertSelection},
      {{"--trigger", "clipboard"}, false, HotKey::ConvertClipboard},
      {{"--trigger", "restore"}, false, HotKey::Restore},
      {{"--trigger=clipboard"}, false, HotKey::ConvertClipboard},
      {{"-platform", "xcb", "--trigger", "restore"}, false, HotKey::Restore},
      // Missing, empty, unknown or differently written words.
      {{"--trigger"}, true, kNone},
      {{"--trigger="}, true, kNone},
      {{"--trigger", ""}, true, kNone},
      {{"--trigger", "paste"}, true, kNone},
      {{"--trigger", "Clipboard"}, true, kNone},
      {{"--trigger", "clipboard "}, true, kNone},
      {{"--trigger", "--trigger", "clipboard"}, true, kNone},
      // Two requests at once.
      {{"--trigger", "clipboard", "--trigger", "restore"}, true, kNone},
      {{"--trigger=selection", "--trigger", "selection"}, true, kNone},
      // Not the option: a longer name.
      {{"--triggers", "clipboard"}, false, kNone},
  };
  for (const Row& row : rows) {
    const CommandLine line = ParseCommandLine(row.args);
    // Compares whole values, with version left at its default.
    EXPECT_EQ(line, (CommandLine{row.wrong, row.trigger})) << Joined(row.args);
  }
}

TEST(CommandLineTest, VersionAnywhere) {
  // The first element spells out its type because the bare braced lists after it cannot supply one
  // for deduction.
  for (const std::vector<const char*>& args : {std::vector<const char*>{"--version"},
                                               {"-platform", "offscreen", "--version"},
                                               {"--version", "--trigger", "restore"}}) {
    EXPECT_TRUE(ParseCommandLine(args).version) << Joined(args);
  }
  // A longer name must not match by its prefix.
  EXPECT_FALSE(ParseCommandLine(std::vector<const char*>{"--versions"}).version);
}

TEST(CommandLineTest, HintNamesEveryWord) {
  EXPECT_EQ(TriggerHint(), "tesmira: --trigger ждёт selection, clipboard или restore");
}

}  // namespace
}  // namespace tesmira
