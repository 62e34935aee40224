// In-memory stand-ins for the window's controls and the OS services, and a
// harness that plays the user: it changes a control the way Windows would and
// then raises the handler the Win32 window raises for that change.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/conversion.h"

#include "window/main_window.h"
#include "window/option_table.h"
#include "window/platform.h"
#include "window/view.h"

namespace tesmira::testing {

inline std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

class FakeView final : public MainView {
 public:
  // As the window description leaves the controls: each box ticked as
  // without a settings file, "- ое" selected, every box enabled, no list
  // entry picked.
  FakeView() {
    for (std::size_t i = 0; i < kOptionRows.size(); ++i) {
      checked[OptionBox(i)] = kOptionRows[i].byDefault;
      enabled[OptionBox(i)] = true;
    }
  }

  std::string InputText() const override { return input; }
  void SetInputText(std::string_view text) override { input = text; }

  std::string PickerText(Picker which) const override {
    switch (which) {
      case Picker::Day:
        return dayIndex >= 0 && dayIndex < 31 ? TwoDigits(dayIndex + 1) : "";
      case Picker::Month:
        return monthIndex >= 0 && monthIndex < 12 ? TwoDigits(monthIndex + 1) : "";
      case Picker::Year:
        return yearIndex >= 0 && yearIndex < static_cast<int>(years.size())
                   ? years[static_cast<std::size_t>(yearIndex)]
                   : "";
    }
    return "";
  }
  void SetPickerIndex(Picker which, int index) override {
    (which == Picker::Day ? dayIndex : which == Picker::Month ? monthIndex : yearIndex) = index;
  }
  void FillYears(int first, int count, int selectedIndex) override {
    years.clear();
    for (int y = first; y < first + count; ++y) years.push_back(std::to_string(y));
    yearIndex = selectedIndex;
  }

  void SetChecked(ControlId box, bool on) override { checked[box] = on; }
  void SetEnabled(ControlId box, bool on) override { enabled[box] = on; }
  void SetUnavailable(ControlId box, std::string_view why) override {
    enabled[box] = false;
    unavailable[box] = why;
  }

  int EndingIndex() const override { return endingIndex; }
  void SetEndingIndex(int index) override { endingIndex = index; }

  void SetResultText(std::string_view text) override {
    result = text;
    ++resultWrites;
  }
  void SelectAllResult() override { ++selectAllCount; }
  void ShowHotKeyDialog(const HotKeyChords& chords,
                        const std::optional<DesktopHotKeys>& desktop) override {
    dialogs.push_back(chords);
    desktopDialogs.push_back(desktop);
    // The dialog's own loop: what the user does in it happens now.
    if (whileDialogShown) std::exchange(whileDialogShown, nullptr)();
  }
  void ShowMessage(std::string_view text) override {
    messages.emplace_back(text);
    // A modal box runs a message loop: whatever arrives meanwhile runs now.
    if (whileMessageShown) std::exchange(whileMessageShown, nullptr)();
  }

  void TellOnce(std::string_view text) override { toldOnce.emplace_back(text); }

  void ApplyTheme(bool dark) override { themes.push_back(dark); }
  void SetStayOnTop(bool onTop) override { stayOnTop.push_back(onTop); }

  ScreenPoint NormalPosition() const override { return position; }
  void MoveTo(ScreenPoint topLeft) override { position = topLeft; }

  void StartSaveTimer() override { ++saveTimerStarts; }

  void Restore() override {
    ++restoreCount;
    events.push_back("restore");
  }
  bool WaitForFocus(std::chrono::milliseconds) override {
    events.push_back("wait for focus");
    return focusComes;
  }
  void Close() override { ++closeCount; }

  std::string input;
  int dayIndex = -1, monthIndex = -1, yearIndex = -1;
  std::vector<std::string> years;
  // What the boxes show, by control id.
  std::map<ControlId, bool> checked;
  std::map<ControlId, bool> enabled;
  std::map<ControlId, std::string> unavailable;  // SetUnavailable's tooltips
  int endingIndex = 0;
  std::string result;
  std::vector<std::string> messages;
  std::vector<std::string> toldOnce;  // every TellOnce
  std::vector<std::string> events;    // Restore and WaitForFocus, in order
  bool focusComes = true;             // what WaitForFocus says
  std::vector<bool> themes;     // every ApplyTheme
  std::vector<bool> stayOnTop;  // every SetStayOnTop
  ScreenPoint position{-1, -1};
  int selectAllCount = 0, restoreCount = 0, closeCount = 0;
  int saveTimerStarts = 0;
  int resultWrites = 0;                     // one per delivered conversion
  std::function<void()> whileMessageShown;  // runs inside the next ShowMessage
  std::vector<HotKeyChords> dialogs;        // each hot-key dialog, with the chords it showed
  std::vector<std::optional<DesktopHotKeys>> desktopDialogs;  // and what the desktop bound
  std::function<void()> whileDialogShown;   // runs inside the next ShowHotKeyDialog
};

class FakeClock final : public Clock {
 public:
  CalendarDate Today() const override { return today; }
  CalendarDate today{5, 4, 2022};
};

class FakeClipboard final : public Clipboard {
 public:
  std::string ReadText() override {
    if (busy) throw ClipboardError();
    if (failingReads > 0) {
      --failingReads;
      throw ClipboardError();
    }
    return text.substr(0, kLongestDateText + 1);  // as much as a read may give
  }
  void WriteText(std::string_view t) override {
    if (busy) throw ClipboardError();
    text = t;
    formats.clear();
    ++writeCount;
  }
  SavedClipboard Save() override {
    (void)ReadText();  // busy, or failing, as a read would be
    return {text, formats, whole};
  }
  void Restore(const SavedClipboard& saved) override {
    WriteText(saved.text);
    if (saved.whole) formats = saved.formats;
  }
  std::string text;
  std::vector<std::pair<std::string, std::string>> formats;  // besides the text
  bool whole = true;  // Save can keep all of it
  bool busy = false;
  int failingReads = 0;  // this many reads fail as if the clipboard were busy
  int writeCount = 0;
};

class FakeStorage final : public SettingsStorage {
 public:
  std::optional<std::string> Read() const override { return file; }
  bool Write(std::string_view content) override {
    if (refuseWrites) return false;
    file = std::string(content);
    ++writeCount;
    return true;
  }
  std::optional<std::string> file;
  bool refuseWrites = false;
  int writeCount = 0;
};

class FakeAutoStart final : public AutoStart {
 public:
  void Set(bool enabled) override {
    calls.push_back(enabled);
    if (failure) throw std::runtime_error(*failure);
  }
  std::vector<bool> calls;
  std::optional<std::string> failure;
};

class FakeHotKeys final : public HotKeys {
 public:
  bool Register(HotKey key, const KeyChord& chord) override {
    calls.push_back(key);
    chords.push_back(chord);
    if (taken.count(key) != 0 || heldElsewhere.count(FormatKeyChord(chord)) != 0) return false;
    for (const auto& [other, held_chord] : held) {
      if (other != key && held_chord == chord) return false;  // as the systems refuse it
    }
    held[key] = chord;
    return true;
  }
  void Unregister(HotKey key) override { held.erase(key); }
  KeyChord StandIn(const KeyChord& chord) const override {
    const auto found = standIns.find(FormatKeyChord(chord));
    return found == standIns.end() ? chord : found->second;
  }
  std::string Unreachable(const KeyChord& chord) const override {
    const auto found = unreachable.find(FormatKeyChord(chord));
    return found == unreachable.end() ? std::string() : found->second;
  }
  std::optional<DesktopHotKeys> DesktopBound() const override { return desktop; }
  std::optional<DesktopHotKeys> desktop;    // set: the desktop binds the keys
  std::set<HotKey> taken;                   // no chord can be had for these keys
  std::set<std::string> heldElsewhere;      // chords another program holds
  std::map<std::string, std::string> unreachable;  // chord: why
  std::map<std::string, KeyChord> standIns;        // chord: what the user presses for it
  std::vector<HotKey> calls;
  std::vector<KeyChord> chords;
  std::map<HotKey, KeyChord> held;  // what each key holds now
};

// Copies `selection` to the clipboard, as the program under the pointer
// would on Windows, and gives what the clipboard then reads; pastes over it
// as the program in front would: the words replace the selection in
// `document`.
class FakeSelection final : public Selection {
 public:
  explicit FakeSelection(FakeClipboard& clipboard) : clipboard_(clipboard) {}
  std::optional<std::string> Capture() override {
    ++calls;
    if (!selection) return std::nullopt;
    clipboard_.text = *selection;
    return clipboard_.ReadText();
  }
  Pasted Replace(std::string_view words, const SavedClipboard& previous) override {
    pastes.emplace_back(words);
    // The wait for the window runs the event loop: what arrives meanwhile.
    if (whilePasting) std::exchange(whilePasting, nullptr)();
    if (answer == Pasted::NotSent || answer == Pasted::KeysHeld) return answer;
    clipboard_.text = words;
    if (answer == Pasted::Taken) {
      document = words;
      if (!previous.text.empty()) clipboard_.Restore(previous);
    }
    return answer;
  }
  std::string_view PasteUnavailable() const override { return unavailable; }
  std::string_view FocusNeeded() const override { return focusNeeded; }
  std::optional<std::string> selection;  // nullopt: nothing new arrives
  Pasted answer = Pasted::Taken;         // what the window in front does with a paste
  std::string unavailable;               // PasteUnavailable: the session sends no keys
  std::string focusNeeded;               // FocusNeeded: only the focused program reads
  std::string document;                  // what the pastes put in that window
  std::vector<std::string> pastes;       // the words of each Replace
  std::function<void()> whilePasting;    // runs inside the next Replace
  int calls = 0;

 private:
  FakeClipboard& clipboard_;
};

class FakeForeground final : public Foreground {
 public:
  void Remember() override { calls.push_back("remember"); }
  void GiveBack() override { calls.push_back("give back"); }
  std::vector<std::string> calls;
};

// Every OS service of the window logic, in memory; a harness adds a view
// (FakeView below, the real Qt window in the Qt view's tests) and the logic.
struct FakeServices {
  FakeClock clock;
  FakeClipboard clipboard;
  FakeStorage storage;
  FakeAutoStart autoStart;
  FakeHotKeys hotKeys;
  FakeSelection capture{clipboard};
  FakeForeground foreground;

  MainWindowServices services() {
    return {clock, clipboard, storage, autoStart, hotKeys, capture, foreground};
  }
};

struct Harness : FakeServices {
  FakeView view;
  MainWindow window{view, services()};

  // Typing replaces the field's text; Windows then reports the change.
  void Type(std::string_view text) {
    view.input = text;
    window.EditInputChange();
  }
  void PressEnter() { window.EditInputKeyDown(true); }
  void TypeAndEnter(std::string_view text) {
    Type(text);
    PressEnter();
  }
  void PickDay(int day) {
    view.dayIndex = day - 1;
    window.CmbDayChange(day - 1);
  }
  void PickMonth(int month) {
    view.monthIndex = month - 1;
    window.CmbMonthChange(month - 1);
  }
  void PickYear(int year) {
    view.yearIndex = year - 1900;
    window.CmbYearChange();
  }
  void PickEnding(int index) {
    view.endingIndex = index;
    window.RgEndingClick(index);
  }
  // The user ticks or unticks a box: the box changes, then its handler runs.
  void Toggle(ControlId box) {
    view.checked[box] = !view.checked[box];
    window.CheckBoxToggled(box, view.checked[box]);
  }
};

}  // namespace tesmira::testing
