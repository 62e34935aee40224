#include "window/settings.h"

#include <array>
#include <cstddef>
#include <vector>

#include "engine/integer.h"

namespace tesmira {

namespace {

constexpr std::size_t KeyedOptionCount() noexcept {
  std::size_t n = 0;
  for (const OptionRow& row : kOptionRows) {
    if (!row.key.empty()) ++n;
  }
  return n;
}

// The file lists the place and the ending, the options up to "dark", the hot
// keys, then the options after "dark".
constexpr bool WindowOptions::*kLastBeforeHotKeys = &WindowOptions::dark;

constexpr auto MakeSettingKeys() noexcept {
  std::array<SettingKey, 3 + KeyedOptionCount() + kHotKeyRows.size()> keys{{
      {"xPos", &Settings::xPos, nullptr},
      {"yPos", &Settings::yPos, nullptr},
      {"idEnding", &Settings::idEnding, nullptr},
  }};
  std::size_t i = 3;
  for (const OptionRow& row : kOptionRows) {
    if (!row.key.empty()) keys[i++] = {row.key, nullptr, &row};
    if (row.window == kLastBeforeHotKeys) {
      for (const HotKeyRow& hotKey : kHotKeyRows) {
        keys[i++] = {hotKey.settingKey, nullptr, nullptr, &hotKey};
      }
    }
  }
  return keys;
}
constexpr auto kSettingKeys = MakeSettingKeys();

// Where the file has the hot keys: right after "dark", and "autoPaste" right
// after them.
constexpr bool HotKeysFollowDark() noexcept {
  for (std::size_t i = 0; i + kHotKeyRows.size() + 1 < kSettingKeys.size(); ++i) {
    if (kSettingKeys[i].name != "dark") continue;
    for (std::size_t k = 0; k < kHotKeyRows.size(); ++k) {
      if (kSettingKeys[i + 1 + k].hotKey != &kHotKeyRows[k]) return false;
    }
    return kSettingKeys[i + 1 + kHotKeyRows.size()].name == "autoPaste";
  }
  return false;
}
static_assert(HotKeysFollowDark());

template <class SettingsType>  // Settings or const Settings
auto& HotKeyText(SettingsType& settings, const SettingKey& key) noexcept {
  return settings.hotKeys[static_cast<std::size_t>(key.hotKey - kHotKeyRows.data())];
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kCrLf = "\r\n";

constexpr bool IsBlank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) noexcept {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

constexpr char LowerAscii(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// One line of the file: its text and the line end that followed it ("\r\n",
// "\n", or nothing for a last line without one).
struct RawLine {
  std::string_view body;
  std::string_view lineEnd;
};

std::vector<RawLine> SplitLines(std::string_view text) {
  std::vector<RawLine> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) {
      lines.push_back({text.substr(pos), {}});
      break;
    }
    std::size_t bodyEnd = lf;
    if (bodyEnd > pos && text[bodyEnd - 1] == '\r') --bodyEnd;
    lines.push_back({text.substr(pos, bodyEnd - pos), text.substr(bodyEnd, lf + 1 - bodyEnd)});
    pos = lf + 1;
  }
  return lines;
}

// How the profile functions see a line. Blank lines, comments (';') and
// lines that fit neither of the other shapes are Other. A line inside a
// section without '=' is a key with no value, as the profile functions read
// it: it hides a later line of the same key.
enum class LineKind { Other, Section, Key };

struct ParsedLine {
  LineKind kind = LineKind::Other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // trimmed, one pair of matching quotes removed
};

ParsedLine ParseLine(std::string_view body) noexcept {
  const std::string_view text = Trim(body);
  if (text.empty() || text.front() == ';') return {};
  if (text.front() == '[') {
    const std::size_t close = text.rfind(']');
    if (close == std::string_view::npos) return {};
    return {LineKind::Section, Trim(text.substr(1, close - 1)), {}};
  }
  const std::size_t eq = text.find('=');
  const std::string_view name = Trim(text.substr(0, eq));
  if (name.empty()) return {};
  std::string_view value;
  if (eq != std::string_view::npos) {
    value = Trim(text.substr(eq + 1));
    // The profile functions hand out "5" and '5' as 5.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
  }
  return {LineKind::Key, name, value};
}

// Index into kSettingKeys of a key name, or -1.
int FindKey(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
    if (EqualsNoCase(name, kSettingKeys[i].name)) return static_cast<int>(i);
  }
  return -1;
}

std::string_view WithoutBom(std::string_view text) noexcept {
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  return text;
}

// Only the first section named "Options" counts, as with the profile functions;
// a later section of the same name is read past and kept as it is.
struct OptionsSection {
  std::size_t header = 0;  // index of the "[Options]" line
  std::size_t end = 0;     // index of the next section's header, or the line count
};

std::optional<OptionsSection> FindOptionsSection(const std::vector<RawLine>& lines) noexcept {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ParsedLine line = ParseLine(lines[i].body);
    if (line.kind != LineKind::Section || !EqualsNoCase(line.name, kSettingsSection)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && ParseLine(lines[end].body).kind != LineKind::Section) ++end;
    return OptionsSection{i, end};
  }
  return std::nullopt;
}

std::string ValueText(const Settings& settings, const SettingKey& key) {
  if (key.integer != nullptr) return std::to_string(settings.*key.integer);
  if (key.hotKey != nullptr) return HotKeyText(settings, key);
  return settings[*key.option] ? "1" : "0";
}

void AppendKeyLine(std::string& out, std::string_view name, const Settings& settings,
                   const SettingKey& key, std::string_view lineEnd) {
  out.append(name);
  out.push_back('=');
  out.append(ValueText(settings, key));
  out.append(lineEnd);
}

// A hot-key value as Settings keeps it: bounded, cut where a UTF-8
// character starts.
std::string BoundedHotKeyText(std::string_view value) {
  if (value.size() <= kMaxHotKeyValueBytes) return std::string(value);
  std::size_t cut = kMaxHotKeyValueBytes;
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  return std::string(value.substr(0, cut)) + "…";
}

}  // namespace

std::string UnreadableSettingsReport(std::string_view file, std::string_view why,
                                     std::string_view keptIn) {
  std::string text = "Файл настроек ";
  text.append(file).append(" не удаётся прочитать (").append(why).append("): ");
  if (keptIn.empty()) {
    text.append("настройки не будут сохраняться.");
  } else {
    text.append("настройки хранятся в ").append(keptIn).append(".");
  }
  return text;
}

std::span<const SettingKey> SettingKeys() noexcept { return kSettingKeys; }

Settings ParseSettings(std::string_view fileContent) {
  Settings settings;
  const std::vector<RawLine> lines = SplitLines(WithoutBom(fileContent));
  const std::optional<OptionsSection> section = FindOptionsSection(lines);
  if (!section) return settings;

  std::array<bool, kSettingKeys.size()> seen{};
  for (std::size_t i = section->header + 1; i < section->end; ++i) {
    const ParsedLine line = ParseLine(lines[i].body);
    if (line.kind != LineKind::Key) continue;
    const int index = FindKey(line.name);
    if (index < 0 || seen[static_cast<std::size_t>(index)]) continue;
    seen[static_cast<std::size_t>(index)] = true;  // the first line of a key wins
    const SettingKey& key = kSettingKeys[static_cast<std::size_t>(index)];
    if (key.hotKey != nullptr) {
      HotKeyText(settings, key) = BoundedHotKeyText(line.value);
      continue;
    }
    const std::optional<std::int32_t> value = TryParseInteger(line.value);
    if (!value) continue;
    if (key.integer != nullptr) {
      settings.*key.integer = *value;
    } else {
      settings[*key.option] = *value != 0;
    }
  }
  if (settings.idEnding != 0 && settings.idEnding != 1) settings.idEnding = 0;
  return settings;
}

// Files are written with CR LF, as the profile functions write them. Two
// kinds of hand-edited file get special care:
//   - a UTF-8 byte-order mark is skipped when reading and kept when writing
//     (the names and values are ASCII, so the file stays valid UTF-8);
//   - a file whose first line ends in a bare LF keeps LF for the lines written
//     into it, so that it does not end up with mixed line ends.
// A rewritten key line keeps the key's spelling from the file and the line end
// it had.
std::string SerializeSettings(const Settings& settings, std::optional<std::string_view> existing) {
  std::string out;
  if (!existing || existing->empty()) {
    out.append("[").append(kSettingsSection).append("]").append(kCrLf);
    for (const SettingKey& key : kSettingKeys) AppendKeyLine(out, key.name, settings, key, kCrLf);
    return out;
  }

  std::string_view text = *existing;
  if (text.starts_with(kUtf8Bom)) {
    out.append(kUtf8Bom);
    text.remove_prefix(kUtf8Bom.size());
  }
  const std::vector<RawLine> lines = SplitLines(text);
  std::string_view newLine = kCrLf;
  for (const RawLine& line : lines) {
    if (!line.lineEnd.empty()) {
      newLine = line.lineEnd;
      break;
    }
  }

  const std::optional<OptionsSection> section = FindOptionsSection(lines);
  if (!section) {
    out.append(text);
    if (!lines.empty() && lines.back().lineEnd.empty()) out.append(newLine);
    out.append("[").append(kSettingsSection).append("]").append(newLine);
    for (const SettingKey& key : kSettingKeys) AppendKeyLine(out, key.name, settings, key, newLine);
    return out;
  }

  // Which line holds each key (the first one, as when reading), and where the
  // section's text ends: missing keys go after its last non-blank line, so the
  // blank lines that set off the next section stay below them.
  std::vector<int> keyOfLine(lines.size(), -1);
  std::array<bool, kSettingKeys.size()> present{};
  std::size_t lastNonBlank = section->header;
  for (std::size_t i = section->header + 1; i < section->end; ++i) {
    if (!Trim(lines[i].body).empty()) lastNonBlank = i;
    const ParsedLine line = ParseLine(lines[i].body);
    if (line.kind != LineKind::Key) continue;
    const int index = FindKey(line.name);
    if (index < 0 || present[static_cast<std::size_t>(index)]) continue;
    present[static_cast<std::size_t>(index)] = true;
    keyOfLine[i] = index;
  }

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const RawLine& line = lines[i];
    const SettingKey* key =
        keyOfLine[i] >= 0 ? &kSettingKeys[static_cast<std::size_t>(keyOfLine[i])] : nullptr;
    const ParsedLine parsed = key != nullptr ? ParseLine(line.body) : ParsedLine{};
    // An overlong hot-key value the settings hold as read stays as written.
    const bool keptAsRead = key != nullptr && key->hotKey != nullptr &&
                            parsed.value.size() > kMaxHotKeyValueBytes &&
                            HotKeyText(settings, *key) == BoundedHotKeyText(parsed.value);
    if (key != nullptr && !keptAsRead) {
      AppendKeyLine(out, parsed.name, settings, *key, line.lineEnd);
    } else {
      out.append(line.body).append(line.lineEnd);
    }
    if (i != lastNonBlank) continue;
    bool needLineEnd = line.lineEnd.empty();
    for (std::size_t k = 0; k < kSettingKeys.size(); ++k) {
      if (present[k]) continue;
      if (needLineEnd) out.append(newLine);
      needLineEnd = false;
      AppendKeyLine(out, kSettingKeys[k].name, settings, kSettingKeys[k], newLine);
    }
  }
  return out;
}

}  // namespace tesmira
