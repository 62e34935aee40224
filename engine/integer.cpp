/*
 * Parses text into a signed 32-bit number. TryParseInteger holds the full rules and reports
 * failure as nullopt; ParseIntegerFully, the fallback of the inline ParseInteger, calls it and
 * turns that nullopt into an exception.
 */
#include "engine/integer.h"

#include <cstdint>

#include "engine/cp1251.h"

namespace tesmira {
namespace {

constexpr std::int64_t kMax = INT32_MAX;
// 2147483648, one more than kMax. The cast comes before the minus because negating INT32_MIN in 32
// bits would overflow.
constexpr std::int64_t kMinMagnitude = -static_cast<std::int64_t>(INT32_MIN);

int HexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::int32_t> TryParseInteger(std::string_view text) noexcept {
  // Plain digits, the usual case: nine of them cannot overflow.
  if (!text.empty() && text.size() <= 9) {
    std::int32_t value = 0;
    std::size_t k = 0;
    for (; k < text.size(); ++k) {
      // A character below '0' wraps round to a huge unsigned value, so the single test against 9
      // rejects both sides of the digit range.
      const unsigned digit = static_cast<unsigned char>(text[k]) - unsigned{'0'};
      if (digit > 9) break;
      value = value * 10 + static_cast<std::int32_t>(digit);
    }
    // A sign, space or prefix ends the loop early, and the text is then read again from its start
    // by the full rules.
    if (k == text.size()) return value;
  }

  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return std::nullopt;

  // Hexadecimal: "$", "x", "X", "0x" or "0X", then hex digits, no sign.
  std::size_t hexStart = 0;
  if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
    hexStart = i + 1;
  } else if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hexStart = i + 2;
  }
  // A prefix puts hexStart at 1 or more, so 0 can stand for no prefix.
  if (hexStart != 0) {
    if (hexStart == text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t k = hexStart; k < text.size(); ++k) {
      const int digit = HexValue(text[k]);
      if (digit < 0) return std::nullopt;
      value = value * 16 + digit;
      // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
      // "$FFFFFFFF" is refused, not read as -1.
      if (value > kMax) return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
  }

  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  // The limit depends on the sign: "-2147483648" is accepted, "+2147483648" is not.
  const std::int64_t limit = negative ? kMinMagnitude : kMax;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::int32_t detail::ParseIntegerFully(std::string_view text) {
  if (const auto value = TryParseInteger(text)) return *value;
  std::string message = "'";
  message += Cp1251ToUtf8(text);
  message += "' is not a valid integer value";
  throw EConvertError(message);
}

}  // namespace tesmira
