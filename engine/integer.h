// The string-to-integer conversion that every number of the program goes
// through: date pieces, list texts and settings values.
//
// Accepted: leading spaces, then either an optional sign and decimal digits,
// or (without a sign) hexadecimal digits after "$", "x", "X", "0x" or "0X".
// Nothing may follow. The value must fit a signed 32-bit integer.
//
//   ParseInteger("  42") == 42      ParseInteger("-7") == -7
//   ParseInteger("$1F") == 31       ParseInteger("0x10") == 16
//   ParseInteger("")   throws       ParseInteger("12a") throws
//   ParseInteger("2147483648") throws
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tesmira {

// Raised for a text that is not an integer. what() is the user-facing text,
// "'<text>' is not a valid integer value", in UTF-8.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace detail {
[[nodiscard]] std::int32_t ParseIntegerFully(std::string_view text);
}  // namespace detail

// `text` is Windows-1251; the message quotes it in UTF-8.
[[nodiscard]] inline std::int32_t ParseInteger(std::string_view text) {
  // One to four plain digits, what days, months and years are typed as.
  const auto digit = [&text](std::size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(text[i])) - unsigned{'0'};
  };
  switch (text.size()) {
    case 1:
      if (digit(0) <= 9) return static_cast<std::int32_t>(digit(0));
      break;
    case 2:
      if (digit(0) <= 9 && digit(1) <= 9)
        return static_cast<std::int32_t>(digit(0) * 10 + digit(1));
      break;
    case 4:
      if (digit(0) <= 9 && digit(1) <= 9 && digit(2) <= 9 && digit(3) <= 9) {
        return static_cast<std::int32_t>(digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 +
                                         digit(3));
      }
      break;
    default:
      break;
  }
  return detail::ParseIntegerFully(text);
}

// The same rules without the failure: nullopt where ParseInteger throws.
[[nodiscard]] std::optional<std::int32_t> TryParseInteger(std::string_view text) noexcept;

}  // namespace tesmira
