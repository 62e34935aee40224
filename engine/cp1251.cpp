/*
 * Converts text between UTF-8 and Windows-1251, checks UTF-8, and maps letter case in either
 * encoding. Two constant tables drive it: one gives the code point of each byte from 0x80 up, the
 * other the upper and lower form of each byte. Text coming in is decoded one sequence at a time
 * and each code point is looked up as a byte; text going out takes the reverse path. Case mapping
 * of UTF-8 joins the two: decode, find the byte, map it, encode again. Nothing is kept between
 * calls, so they may come in any order.
 */
#include "engine/cp1251.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tesmira {
namespace {

// Unicode code points of bytes 0x80..0xFF; 0 marks the one unassigned byte.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0: А..
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0: а..
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443,
    0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Upper/lower pairs outside the two contiguous alphabets (A..Z, А..Я).
struct CasePair {
  unsigned char upper, lower;
};
// Listed pair by pair because no single offset fits: Ё and ё (0xA8, 0xB8) lie 0x10 apart, І and і
// (0xB2, 0xB3) only 1.
constexpr CasePair kExtraPairs[] = {
    {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D},
    {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4},
    {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
};

// Both tables are indexed by a Windows-1251 byte and give a byte of the same code page.
struct CaseTables {
  std::array<unsigned char, 256> upper{}, lower{};
};

constexpr CaseTables MakeCaseTables() {
  CaseTables t;
  // Every byte starts as its own mapping, so digits, punctuation and letters already in the wanted
  // case pass through unchanged.
  for (int i = 0; i < 256; ++i) {
    t.upper[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
    t.lower[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
  }
  for (int i = 0; i < 26; ++i) {
    t.upper[static_cast<std::size_t>('a' + i)] = static_cast<unsigned char>('A' + i);
    t.lower[static_cast<std::size_t>('A' + i)] = static_cast<unsigned char>('a' + i);
  }
  // The two halves of the Cyrillic alphabet lie 0x20 apart: 0xC0..0xDF are А..Я, 0xE0..0xFF are
  // а..я.
  for (int i = 0; i < 32; ++i) {
    t.upper[static_cast<std::size_t>(0xE0 + i)] = static_cast<unsigned char>(0xC0 + i);
    t.lower[static_cast<std::size_t>(0xC0 + i)] = static_cast<unsigned char>(0xE0 + i);
  }
  for (const CasePair& p : kExtraPairs) {
    t.upper[p.lower] = p.upper;
    t.lower[p.upper] = p.lower;
  }
  return t;
}
constexpr CaseTables kCase = MakeCaseTables();

static_assert(kCase.upper[0xE0] == 0xC0);  // а -> А
static_assert(kCase.upper[0xB8] == 0xA8);  // ё -> Ё
static_assert(kCase.lower[0xDF] == 0xFF);  // Я -> я

// Windows-1251 byte of a code point, or -1.
int ByteOfCodePoint(char32_t cp) noexcept {
  if (cp < 0x80) return static_cast<int>(cp);
  // А..я is contiguous in both encodings, so the byte is computed: а, 0x0430, gives 0x20 + 0xC0 =
  // 0xE0. That leaves only bytes 0x80..0xBF for the search below.
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(cp - 0x0410 + 0xC0);
  for (std::size_t i = 0; i < 0x40; ++i) {
    if (kHighHalf[i] == cp && cp != 0) return static_cast<int>(0x80 + i);
  }
  return -1;
}

// Writes at most three bytes, enough for the code points of kHighHalf, which are 16-bit. А
// (0x0410) becomes 0xD0 0x90.
void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    const char b[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 2);
  } else {
    const char b[3] = {static_cast<char>(0xE0 | (cp >> 12)),
                       static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                       static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 3);
  }
}

// Decodes one well-formed UTF-8 sequence at `p`; returns its length, or 0 for
// a malformed one (overlong forms, surrogates and values past U+10FFFF
// included).
std::size_t DecodeUtf8(const unsigned char* p, std::size_t avail, char32_t& cp) noexcept {
  // The first byte is read before `avail` is looked at, so callers must have at least one byte
  // left.
  const unsigned char b0 = p[0];
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len;
  char32_t min;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1Fu, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0Fu, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  if (avail < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3Fu);
  }
  // `min` catches the longer overlong forms: 0xE0 0x80 0x80 decodes to 0, below 0x800. 0xF4 0x90
  // 0x80 0x80 gives 0x110000, past the last code point.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Maps every character of `utf8` that has a Windows-1251 form through
// `table`; Cyrillic and Latin letters keep their UTF-8 length, so the text is
// rewritten in place.
void MapCaseUtf8(std::string& utf8, const std::array<unsigned char, 256>& table, bool firstOnly) {
  const auto* data = reinterpret_cast<unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  for (std::size_t i = 0; i < size;) {
    char32_t cp;
    std::size_t len = DecodeUtf8(data + i, size - i, cp);
    if (len == 0) {
      // A malformed byte stays as it is, and decoding resumes at the next one.
      ++i;
    } else {
      const int b = ByteOfCodePoint(cp);
      if (b >= 0) {
        const unsigned char mapped = table[static_cast<std::size_t>(b)];
        if (mapped != b) {
          const char32_t to = mapped < 0x80 ? mapped : kHighHalf[mapped - 0x80u];
          std::string enc;
          AppendUtf8(to, enc);
          // Only a replacement of equal length is written, so `size` and the offsets still to be
          // visited stay right. ё (0xD1 0x91) becomes Ё (0xD0 0x81).
          if (enc.size() == len) utf8.replace(i, len, enc);
        }
      }
      i += len;
    }
    // The first step counts even if it changed nothing: a text that starts with a digit or a
    // malformed byte keeps its later letters as they are.
    if (firstOnly) break;
  }
}

}  // namespace

// `utf8` must not view `out`, which is resized and overwritten while the input is still being
// read.
void Utf8ToCp1251(std::string_view utf8, std::string& out) {
  out.resize(utf8.size());  // never longer than the UTF-8 text
  const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  char* dst = out.data();
  std::size_t n = 0;
  std::size_t i = 0;
  // Runs of ASCII copy as they are, eight bytes at a time.
  for (std::uint64_t chunk; i + 8 <= size; i += 8, n += 8) {
    std::memcpy(&chunk, in + i, 8);
    // A set high bit marks a non-ASCII byte in any byte order. The whole chunk is then left to the
    // loop below, which handles the rest of the text byte by byte.
    if (chunk & 0x8080808080808080u) break;
    std::memcpy(dst + n, &chunk, 8);
  }
  while (i < size) {
    const unsigned char b = in[i];
    if (b < 0x80) {
      dst[n++] = static_cast<char>(b);
      ++i;
      continue;
    }
    char32_t cp;
    const std::size_t len = DecodeUtf8(in + i, size - i, cp);
    if (len == 0) {
      dst[n++] = '?';
      ++i;
      continue;
    }
    const int mapped = ByteOfCodePoint(cp);
    dst[n++] = mapped < 0 ? '?' : static_cast<char>(mapped);
    i += len;
  }
  // Drops the unused tail: "13 апр 1999" takes 14 bytes in UTF-8 and 11 here.
  out.resize(n);
}

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  Utf8ToCp1251(utf8, out);
  return out;
}

void Cp1251ToUtf8(std::string_view cp1251, std::string& out) {
  out.clear();
  // Two bytes per character suit Cyrillic; a text with many three-byte characters such as № may
  // still make the string grow.
  out.reserve(cp1251.size() * 2);
  for (const char c : cp1251) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      const char16_t cp = kHighHalf[b - 0x80u];
      AppendUtf8(cp == 0 ? U'?' : cp, out);
    }
  }
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  Cp1251ToUtf8(cp1251, out);
  return out;
}

bool IsValidUtf8(std::string_view text) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  // Runs of ASCII are valid as they are, eight bytes at a time. A text of
  // ASCII throughout ends with its last eight bytes, read the same way,
  // overlapping the ones before.
  std::uint64_t chunk;
  for (; i + 8 <= size; i += 8) {
    std::memcpy(&chunk, p + i, 8);
    if (chunk & 0x8080808080808080u) break;
  }
  // True only if the loop ran out of whole chunks, since a break leaves i + 8 <= size. With 13
  // bytes, i is 8 and bytes 5 to 12 are read.
  if (i + 8 > size && size >= 8) {
    std::memcpy(&chunk, p + size - 8, 8);
    if ((chunk & 0x8080808080808080u) == 0) return true;
  }
  // Starts on a character boundary, because everything before `i` is ASCII. Texts under eight
  // bytes are checked here alone, and an empty one is valid.
  while (i < size) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    const std::size_t len = DecodeUtf8(p + i, size - i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

char UpperCp1251(char c) noexcept {
  // The cast comes first because char may be signed: 0xE0 would otherwise index the table at -32.
  return static_cast<char>(kCase.upper[static_cast<unsigned char>(c)]);
}

char LowerCp1251(char c) noexcept {
  return static_cast<char>(kCase.lower[static_cast<unsigned char>(c)]);
}

void LowerCp1251InPlace(std::string& text) noexcept {
  for (char& c : text) c = LowerCp1251(c);
}

void UpperUtf8InPlace(std::string& utf8) { MapCaseUtf8(utf8, kCase.upper, false); }

void UpperFirstUtf8InPlace(std::string& utf8) { MapCaseUtf8(utf8, kCase.upper, true); }

std::string UpperUtf8(std::string_view utf8) {
  std::string out(utf8);
  UpperUtf8InPlace(out);
  return out;
}

}  // namespace tesmira
