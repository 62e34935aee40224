// CommandLine: what the Linux program was asked to do at its start.
//
//   tesmira                      start (or bring the running copy forward)
//   tesmira --trigger clipboard  have the running copy do a hot key's work:
//                                selection, clipboard or restore; with no
//                                copy running, one starts in the
//                                notification area first
//   tesmira --trigger=restore    the same, in one word
//   tesmira --version            the version and the licence, and nothing else
//
// Anything else is left to Qt, which takes its own options (-platform ...)
// and ignores the rest.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "window/platform.h"

namespace tesmira {

// The line a wrong --trigger gets on standard error, naming the hot keys'
// words: "tesmira: --trigger ждёт selection, clipboard или restore".
std::string TriggerHint();

struct CommandLine {
  bool wrong = false;             // a --trigger without a known word, or twice
  std::optional<HotKey> trigger;  // --trigger's hot key
  bool version = false;           // --version
  friend bool operator==(const CommandLine&, const CommandLine&) = default;
};

// `args` without the program's name.
CommandLine ParseCommandLine(std::span<const char* const> args);

}  // namespace tesmira
