#include <cstdio>
#include <string>
#include <vector>

#include "app/cli/cli.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

// Arguments arrive as UTF-16 and become UTF-8; input and output are UTF-8
// bytes, and the console is told so.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const int wlen = static_cast<int>(wcslen(argv[i]));
    const int len = WideCharToMultiByte(CP_UTF8, 0, argv[i], wlen, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<std::size_t>(len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], wlen, arg.data(), len, nullptr, nullptr);
    args.push_back(std::move(arg));
  }
  SetConsoleOutputCP(CP_UTF8);
  _setmode(_fileno(stdin), _O_BINARY);
  return tesmira::cli::Run(args, stdin, stdout, stderr);
}
#else
int main(int argc, char** argv) {
  return tesmira::cli::Run(std::vector<std::string>(argv + 1, argv + argc), stdin, stdout, stderr);
}
#endif
