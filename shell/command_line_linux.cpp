/*
 * Reads the arguments in one pass into a CommandLine, and builds the hint from the rows of
 * kHotKeyRows.
 */
#include "shell/command_line_linux.h"

#include "window/hot_key_table.h"

namespace tesmira {

namespace {

constexpr std::string_view kTrigger = "--trigger";

}  // namespace

std::string TriggerHint() {
  std::string hint = "tesmira: --trigger ждёт ";
  for (std::size_t i = 0; i < kHotKeyRows.size(); ++i) {
    // With three rows, i = 1 adds a comma and i = 2, the last, adds " или ".
    if (i > 0) hint += i + 1 < kHotKeyRows.size() ? ", " : " или ";
    hint += kHotKeyRows[i].word;
  }
  return hint;
}

CommandLine ParseCommandLine(std::span<const char* const> args) {
  CommandLine line;
  bool seen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i] != nullptr ? args[i] : "";
    std::optional<std::string_view> word;
    if (arg == "--version") {
      line.version = true;
      continue;
    }
    if (arg == kTrigger) {
      // Takes the next argument whatever it is: after --trigger, "--version" is looked up as a
      // word. With none left, `word` stays empty, which counts as wrong.
      if (i + 1 < args.size() && args[i + 1] != nullptr) word = args[++i];
    } else if (arg.size() > kTrigger.size() && arg.substr(0, kTrigger.size()) == kTrigger &&
               arg[kTrigger.size()] == '=') {
      word = arg.substr(kTrigger.size() + 1);
    } else {
      continue;
    }
    const std::optional<HotKey> key = word ? HotKeyNamed(*word) : std::nullopt;
    // Parsing stops here, so --version is kept only if it came earlier.
    if (seen || !key) return CommandLine{true, std::nullopt, line.version};
    seen = true;
    line.trigger = key;
  }
  return line;
}

}  // namespace tesmira
