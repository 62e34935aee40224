// tesmira-cli: the window's conversion for scripts and batch work.
//
//   tesmira-cli 13.04.1999          -> тринадцатое апреля тысяча девятьсот девяносто девятого года
//   printf '1999\n13/04/2001\n' | tesmira-cli --insert
//
// Each DATE (or, without DATE, each line of standard input) is converted as if
// typed into the window's text field and confirmed, all in one session whose
// state carries over from one date to the next as it does in the window.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tesmira::cli {

enum ExitCode : int {
  kAllConverted = 0,
  kSomeFailed = 1,
  kUsageError = 2,
};

// `args` excludes the program name; all text is UTF-8.
int Run(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace tesmira::cli
