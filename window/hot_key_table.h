// The hot keys: every key the program listens for anywhere, one row each.
//
// A row says all there is to say about one key: the id the window logic, the
// hot-key services and the operating system know it by, the chord it has
// without a settings file, the settings file's key for the user's chord, the
// word that names it on the command line (tesmira --trigger WORD), on the
// single instance's socket and as the desktop portal's shortcut id, and what
// it does, for the desktop's list of shortcuts and the reports about keys,
// and its row's caption in the hot-key dialog.
// The settings file, the window logic, the Windows, X11 and portal hot-key
// services and the single instance all read this table.
//
// The rows stand in the order the settings file lists the keys.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "window/platform.h"

namespace tesmira {

struct HotKeyRow {
  HotKey key;
  std::string_view byDefault;    // the chord as people write it (key_chord.h)
  std::string_view settingKey;   // in the settings file; the value is the user's chord
  std::string_view word;         // tesmira --trigger's word, the portal's shortcut id
  std::string_view description;  // UTF-8: what the key does
  std::string_view caption;      // UTF-8: its row in the hot-key dialog
};

// clang-format off
inline constexpr std::array<HotKeyRow, 3> kHotKeyRows = {{
  {HotKey::ConvertSelection, "Ctrl+Alt+Shift+F10", "hotKeySelection", "selection",
   "Дата прописью из выделенного текста", "Преобразовать выделение"},
  {HotKey::ConvertClipboard, "Ctrl+Alt+Shift+F11", "hotKeyClipboard", "clipboard",
   "Дата прописью из буфера обмена", "Преобразовать буфер обмена"},
  {HotKey::Restore,          "Ctrl+Alt+Shift+F12", "hotKeyRestore",   "restore",
   "Показать окно Tesmira", "Показать окно"},
}};
// clang-format on

// The key's place in kHotKeyRows (kHotKeyRows.size() for no key of the table).
constexpr std::size_t HotKeyIndex(HotKey key) noexcept {
  std::size_t i = 0;
  while (i < kHotKeyRows.size() && kHotKeyRows[i].key != key) ++i;
  return i;
}

constexpr const HotKeyRow& HotKeyRowOf(HotKey key) noexcept {
  const std::size_t i = HotKeyIndex(key);
  return kHotKeyRows[i < kHotKeyRows.size() ? i : 0];  // each HotKey has its row
}

// The key a word names: "selection", "clipboard", "restore".
constexpr std::optional<HotKey> HotKeyNamed(std::string_view word) noexcept {
  for (const HotKeyRow& row : kHotKeyRows) {
    if (row.word == word) return row.key;
  }
  return std::nullopt;
}
constexpr std::string_view HotKeyWord(HotKey key) noexcept { return HotKeyRowOf(key).word; }

constexpr bool HotKeyTableIsConsistent() noexcept {
  for (std::size_t i = 0; i < kHotKeyRows.size(); ++i) {
    const HotKeyRow& a = kHotKeyRows[i];
    if (a.settingKey.empty() || a.word.empty() || a.description.empty() || a.caption.empty()) {
      return false;
    }
    for (std::size_t j = i + 1; j < kHotKeyRows.size(); ++j) {
      const HotKeyRow& b = kHotKeyRows[j];
      if (a.key == b.key || a.settingKey == b.settingKey || a.word == b.word) return false;
    }
  }
  return true;
}
static_assert(HotKeyTableIsConsistent());

// One chord for each row of kHotKeyRows, in its order; none: the key is off.
using HotKeyChords = std::array<std::optional<KeyChord>, kHotKeyRows.size()>;
// For each row, why its chord cannot be had (UTF-8); empty: it can.
using HotKeyProblems = std::array<std::string, kHotKeyRows.size()>;

}  // namespace tesmira
