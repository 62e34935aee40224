#include "app/linux/said_once.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace tesmira {

namespace {

// FNV-1a, 64 bits, as 16 hex digits and a line feed: one line per text.
std::string Line(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(digits) + "\n";
}

}  // namespace

SaidOnce::SaidOnce(std::filesystem::path file) : file_(std::move(file)) {}

bool SaidOnce::First(std::string_view text) {
  const std::string line = Line(text);
  std::string content = file_.Read().value_or(std::string());
  for (std::size_t at = 0; at + line.size() <= content.size(); at += line.size()) {
    if (content.compare(at, line.size(), line) == 0) return false;
  }
  // Anything but whole lines (a damaged file) is dropped.
  content.resize(content.size() - content.size() % line.size());
  (void)file_.Write(content + line);
  return true;
}

}  // namespace tesmira
