#include "window/main_window.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <exception>
#include <string>
#include <utility>

#include "engine/integer.h"
#include "window/option_table.h"

namespace tesmira {

namespace {

constexpr std::string_view kCannotSaveSettings = "Не могу сохранить настройки!";
constexpr std::string_view kClipboardHoldsText = "В буфере текст!";
constexpr std::string_view kSelectionNotCopied = "Не удалось скопировать выделение!";
constexpr std::string_view kNotTaken =
    "Окно не взяло слова из буфера обмена: возможно, они не вставились. Проверьте текст.";
constexpr std::string_view kNotKeptWhole =
    "Слова не вставлены: в буфере обмена столько данных, что вернуть их потом не удалось бы. "
    "Слова — в окне программы.";
constexpr std::string_view kKeysHeld =
    "Слова не вставлены: клавиши Ctrl, Alt, Shift или Win так и не были отпущены. "
    "Буфер обмена остался прежним.";
constexpr std::string_view kNoFocusForClipboard =
    "Рабочий стол не дал окну Tesmira фокус, а без него буфер обмена не прочитать. Вставьте "
    "дату в поле окна (Ctrl+V) или нажмите клавиши ещё раз, когда окно Tesmira будет активно.";
constexpr std::string_view kUnknownFailure = "Неизвестная ошибка";

// How long the window waits for the focus the desktop gives it after Restore.
constexpr std::chrono::milliseconds kFocusLimit{1000};

constexpr int kFirstYear = 1900;
constexpr int kYearSpan = 200;

}  // namespace

MainWindow::MainWindow(MainView& view, MainWindowServices services)
    : view_(view), services_(services) {}

template <class Work>
void MainWindow::Guarded(Work&& work) noexcept {
  std::string report;
  try {
    std::forward<Work>(work)();
    return;
  } catch (const std::exception& e) {
    report = e.what();
  } catch (...) {
  }
  // Showing the report may fail too (no memory, a broken view); nothing is
  // left to tell then, and the window must go on.
  try {
    Tell(report.empty() ? kUnknownFailure : std::string_view(report));
  } catch (...) {
  }
}

// Every message box of the window goes through here, so a hot key can tell
// whether it raised one.
void MainWindow::Tell(std::string_view text) {
  ++messagesShown_;
  view_.ShowMessage(text);
}

// ---------------------------------------------------------------------------
// Window lifetime

void MainWindow::FormCreate() noexcept {
  Guarded([this] {
    const std::optional<std::string> file = services_.settingsStorage.Read();
    settings_ = file ? ParseSettings(*file) : Settings{};
    state_.ending = static_cast<Ending>(settings_.idEnding);

    // The boxes show the settings from the first, also when the start-up
    // ends below.
    for (std::size_t i = 0; i < kOptionRows.size(); ++i) {
      view_.SetChecked(OptionBox(i), settings_[kOptionRows[i]]);
    }

    // A failure to write the logon entry ends the start-up here, reported.
    UpdateAutoStart();

    view_.MoveTo({settings_.xPos, settings_.yPos});
    view_.SetEnabled(OptionBox(&OptionSet::bracketDate), settings_.options.insert);
    // The tick stays in the settings for sessions that can paste.
    pasteUnavailable_ = !services_.selection.PasteUnavailable().empty();
    if (pasteUnavailable_) {
      view_.SetUnavailable(OptionBox(&WindowOptions::autoPaste),
                           services_.selection.PasteUnavailable());
    }
    view_.ApplyTheme(settings_.window.dark);
    if (settings_.window.stayTop) view_.SetStayOnTop(true);

    const CalendarDate today = services_.clock.Today();
    state_.day = static_cast<std::uint16_t>(today.day);
    state_.month = static_cast<std::uint16_t>(today.month);
    state_.year = static_cast<std::uint16_t>(today.year);
    view_.SetPickerIndex(Picker::Day, today.day - 1);
    view_.SetPickerIndex(Picker::Month, today.month - 1);

    state_.firstYear = kFirstYear;
    state_.yearSpan = kYearSpan;
    SelectPickers();
    const int yearIndex = today.year - kFirstYear;
    view_.FillYears(kFirstYear, kYearSpan,
                    yearIndex >= 0 && yearIndex < kYearSpan ? yearIndex : -1);

    ShowDateInTextField();
    SelectTextField();
    Convert(Asker::StartUp);
  });
  // The keys are there from the start, also for a window that is never
  // activated (started minimised, or at logon behind another program).
  Guarded([this] { RegisterHotKeys(); });
}

void MainWindow::FormActivate() noexcept {
  Guarded([this] {
    // Keys another program holds are reported when the user first sees the
    // window, not in front of whatever they were doing at start-up.
    if (!activated_) {
      activated_ = true;
      if (!hotKeyReport_.empty()) Tell(std::exchange(hotKeyReport_, {}));
    }
    const int ending = static_cast<int>(state_.ending);
    const int index = ending > 1 ? 1 : (ending < 0 ? -1 : ending);
    if (index == view_.EndingIndex()) return;
    view_.SetEndingIndex(index);
    if (index < 0) return;
    state_.ending = static_cast<Ending>(index);
    Convert(Asker::StartUp);  // still the start-up: the user asked for nothing
  });
}

void MainWindow::FormClose() noexcept {
  // A session manager may close the window after telling the program the
  // session ends: still no one to read a box.
  Guarded([this] { SaveSettings(sessionEnding_ ? SaveReport::Never : SaveReport::Always); });
}

void MainWindow::FormMoved() noexcept {
  Guarded([this] { SettingsChanged(); });
}

void MainWindow::SaveTimerElapsed() noexcept {
  Guarded([this] { SaveSettings(SaveReport::OncePerRun); });
}

// The session is going away (or the program was told to end): there is no
// one to read a message box, and one would hold up the logoff.
void MainWindow::SessionEnding() noexcept {
  sessionEnding_ = true;
  Guarded([this] { SaveSettings(SaveReport::Never); });
}

// ---------------------------------------------------------------------------
// Date input

void MainWindow::ButtonConvertClick() noexcept {
  Guarded([this] { Convert(); });
}

void MainWindow::EditInputKeyDown(bool isEnter) noexcept {
  Guarded([this, isEnter] {
    SelectTextField();
    if (isEnter) Convert();
  });
}

void MainWindow::EditInputChange() noexcept { SelectTextField(); }
void MainWindow::EditInputClick() noexcept { SelectTextField(); }
void MainWindow::GbInputClick() noexcept { SelectTextField(); }
void MainWindow::GbDateClick() noexcept { SelectPickers(); }
void MainWindow::CmbDayClick() noexcept { SelectPickers(); }
void MainWindow::CmbMonthClick() noexcept { SelectPickers(); }
void MainWindow::CmbYearClick() noexcept { SelectPickers(); }

void MainWindow::CmbDayChange(int pickedIndex) noexcept {
  if (pickedIndex < 0 || pickedIndex > 30) return;  // no item picked
  Guarded([this, pickedIndex] {
    SelectPickers();
    state_.day = static_cast<std::uint16_t>(pickedIndex + 1);
    ShowDateInTextField();
    Convert();
  });
}

void MainWindow::CmbMonthChange(int pickedIndex) noexcept {
  if (pickedIndex < 0 || pickedIndex > 11) return;
  Guarded([this, pickedIndex] {
    SelectPickers();
    state_.month = static_cast<std::uint16_t>(pickedIndex + 1);
    ShowDateInTextField();
    Convert();
  });
}

void MainWindow::CmbYearChange() noexcept {
  Guarded([this] {
    SelectPickers();
    state_.year = static_cast<std::uint16_t>(ParseInteger(view_.PickerText(Picker::Year)));
    ShowDateInTextField();
    Convert();
  });
}

void MainWindow::RgEndingClick(int pickedIndex) noexcept {
  if (pickedIndex != 0 && pickedIndex != 1) return;
  // A click on the item that is ticked already picks nothing new.
  if (pickedIndex == static_cast<int>(state_.ending)) return;
  Guarded([this, pickedIndex] {
    state_.ending = static_cast<Ending>(pickedIndex);
    SettingsChanged();
    Convert();
  });
}

// ---------------------------------------------------------------------------
// Option boxes

// The tick goes into the settings, which the conversions, the hot keys and the
// saves read; the boxes only show them.
void MainWindow::CheckBoxToggled(ControlId box, bool checked) noexcept {
  const OptionRow* row = FindOption(box);
  if (row == nullptr) return;
  Guarded([this, box, checked, row] {
    settings_[*row] = checked;
    if (box != OptionBox(&WindowOptions::autoStart)) SettingsChanged();
    // On the int: the boxes' ids have no names in ControlId.
    switch (static_cast<int>(box)) {
      case OptionBox(&WindowOptions::autoStart):
        UpdateAutoStart();  // a failure skips the save
        SaveSettings(SaveReport::Always);
        return;
      case OptionBox(&WindowOptions::stayTop):
        view_.SetStayOnTop(checked);
        return;
      case OptionBox(&WindowOptions::dark):
        view_.ApplyTheme(checked);
        return;
      case OptionBox(&OptionSet::capital):
        if (checked) Untick(OptionBox(&OptionSet::capitalFirst));
        break;
      case OptionBox(&OptionSet::capitalFirst):
        if (checked) Untick(OptionBox(&OptionSet::capital));
        break;
      case OptionBox(&OptionSet::insert):
        view_.SetEnabled(OptionBox(&OptionSet::bracketDate), checked);
        break;
      default:
        break;
    }
    if (row->converts) Convert();
  });
}

void MainWindow::Untick(ControlId box) {
  if (const OptionRow* row = FindOption(box)) settings_[*row] = false;
  view_.SetChecked(box, false);
}

void MainWindow::MemoTextDblClick() noexcept {
  Guarded([this] { view_.SelectAllResult(); });
}

// ---------------------------------------------------------------------------
// Shell

// A key pressed while the last one is still being handled (its message box
// runs a message loop, which delivers the next key) is dropped: the box is in
// front, and a second one behind it, or after it, would only hide where the
// user was working. A key pressed while a paste waits for its window (where
// the wait runs the event loop) follows once the key under way is done: it
// would otherwise start a conversion within that one.
void MainWindow::HotKeyPressed(HotKey key) noexcept {
  if (pasting_) {
    if (keysWaiting_ < keysAfterPaste_.size()) keysAfterPaste_[keysWaiting_++] = key;
    return;
  }
  if (handlingHotKey_) return;
  handlingHotKey_ = true;
  HandleHotKey(key);
  handlingHotKey_ = false;
  const auto waiting = keysAfterPaste_;
  const std::size_t count = std::exchange(keysWaiting_, 0);
  for (std::size_t i = 0; i < count; ++i) HotKeyPressed(waiting[i]);
}

void MainWindow::HandleHotKey(HotKey key) noexcept {
  if (key == HotKey::Restore) {
    Guarded([this] { (void)BringForward(); });
    return;
  }
  // Where only the focused program may read the selection and the clipboard,
  // the window comes forward and converts the clipboard's text; the user is
  // told why, once. There the desktop takes onto the clipboard only what a
  // program puts there on the user's own key or click (GNOME checks the
  // input event it comes with): the words stay selected in the window for the
  // user's Ctrl+C, and the clipboard keeps the date.
  // Without the focus the clipboard cannot be read (or only as it was when the
  // window last had the focus): the user is told so, not given a wrong date.
  const std::string_view focusNeeded = services_.selection.FocusNeeded();
  if (!focusNeeded.empty()) {
    bool focused = false;
    Guarded([this, &focused] { focused = BringForward(); });
    if (!focused) {
      Guarded([this, focusNeeded] {
        Tell(kNoFocusForClipboard);
        view_.TellOnce(focusNeeded);
      });
      return;
    }
    key = HotKey::ConvertClipboard;
  }
  // A report of ours comes up in front of the program the user works in;
  // after OK they go on there.
  Guarded([this] { services_.foreground.Remember(); });
  const int shownBefore = messagesShown_;
  Guarded([this, key, focusNeeded] {
    switch (key) {
      case HotKey::ConvertSelection:
        ConvertSelection();
        return;
      case HotKey::ConvertClipboard:
        if (const std::optional<std::string> line = InputLine(services_.clipboard.ReadText())) {
          if (focusNeeded.empty()) {
            Convert(*line, Asker::HotKey);
          } else if (Convert(*line, Asker::HotKeyInWindow).outcome == Outcome::Converted) {
            view_.SelectAllResult();
          }
        }
        return;
      case HotKey::Restore:
        return;
    }
  });
  if (messagesShown_ != shownBefore) Guarded([this] { services_.foreground.GiveBack(); });
  if (!focusNeeded.empty()) Guarded([this, focusNeeded] { view_.TellOnce(focusNeeded); });
}

// With "вставлять сразу" the words replace the selection and the clipboard
// ends as it was: the text it held comes back after the paste, and after a
// failure too, since taking the selection may have overwritten it.
void MainWindow::ConvertSelection() {
  std::optional<SavedClipboard> before;
  if (settings_.window.autoPaste && !pasteUnavailable_) {
    try {
      before = services_.clipboard.Save();
    } catch (const ClipboardError&) {
      // Busy: with nothing to put back, the words stay on the clipboard.
    }
  }
  // Converting what the clipboard held before would give the user words for
  // a date they never selected.
  std::optional<std::string> selected = services_.selection.Capture();
  if (!selected) {
    Tell(kSelectionNotCopied);
    return;
  }
  const std::optional<std::string> line = InputLine(std::move(*selected));
  if (!line) {
    if (before) GiveClipboardBack(*before);
    return;
  }
  const ConversionResult result = Convert(*line, before ? Asker::Paste : Asker::HotKey);
  if (!before) return;
  if (result.outcome != Outcome::Converted) {
    GiveClipboardBack(*before);
    return;
  }
  if (!before->whole) {
    // A paste would cost the user part of what they had on the clipboard.
    GiveClipboardBack(*before);
    Tell(kNotKeptWhole);
    return;
  }
  pasting_ = true;
  const Pasted pasted = [&] {
    struct Done {
      bool& pasting;
      ~Done() { pasting = false; }
    } done{pasting_};
    return services_.selection.Replace(result.text, *before);
  }();
  switch (pasted) {
    case Pasted::NotSent:
      // A terminal, say: the words wait on the clipboard as without the box.
      if (result.toClipboard) services_.clipboard.WriteText(result.text);
      break;
    case Pasted::KeysHeld:
      // Copying the selection may have replaced the user's text.
      GiveClipboardBack(*before);
      Tell(kKeysHeld);
      break;
    case Pasted::NotTaken:
      // Whatever the window pasted, if anything, it was not the words.
      Tell(kNotTaken);
      break;
    case Pasted::Taken:
      break;
  }
}

// A read gives only the beginning of a long text: the clipboard is taken for
// unchanged when its beginning is.
void MainWindow::GiveClipboardBack(const SavedClipboard& before) {
  constexpr std::size_t kCompared = kLongestDateText + 1;
  const std::string now = services_.clipboard.ReadText();
  if (!before.text.empty() && std::string_view(now).substr(0, kCompared) !=
                                  std::string_view(before.text).substr(0, kCompared)) {
    services_.clipboard.Restore(before);
  }
}

// The text of the clipboard or the selection as a date to convert, shown in
// the field. A cell copied from a spreadsheet, or a whole line of a
// document, arrives with its line break; a one-line text field holds none. A
// text longer than any date is refused as text ("В буфере текст!") and never
// put in the field: a whole document there would freeze the window.
std::optional<std::string> MainWindow::InputLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.size() > kLongestDateText) {
    Tell(kClipboardHoldsText);
    return std::nullopt;
  }
  view_.SetInputText(text);
  SelectTextField();
  return text;
}

void MainWindow::PmShowClick() noexcept {
  Guarded([this] { (void)BringForward(); });
}

// Where only the focused program may read the clipboard (GNOME on Wayland),
// the desktop gives the focus to a window that asks for it only with the
// right to it from the program the user works in, which a custom shortcut's
// command or a start from a terminal lacks: the window waits for the focus,
// and is shown afresh without it (WaitForFocus). False: it got none.
bool MainWindow::BringForward() {
  view_.Restore();
  return services_.selection.FocusNeeded().empty() || view_.WaitForFocus(kFocusLimit);
}

void MainWindow::PmCloseClick() noexcept {
  Guarded([this] { view_.Close(); });
}

// While the dialog is open the keys let go of their chords, so that the user
// can press one of them into a row (to give it to another key, say) without
// it firing; they take the chords in force again when it closes.
void MainWindow::PmHotKeysClick() noexcept {
  if (hotKeyDialogOpen_) return;  // the tray's menu while it is open
  hotKeyDialogOpen_ = true;
  bool released = false;
  Guarded([&] {
    // The keys a desktop binds stay in force: the dialog only shows them.
    const std::optional<DesktopHotKeys> desktop = services_.hotKeys.DesktopBound();
    if (!desktop) {
      released = true;
      ReleaseHotKeys();
    }
    view_.ShowHotKeyDialog(ChordsOfSettings(), desktop);
  });
  hotKeyDialogOpen_ = false;
  if (released) Guarded([this] { TakeHotKeysInForce(); });
}

HotKeyProblems MainWindow::HotKeysChosen(const HotKeyChords& chosen) noexcept {
  HotKeyProblems problems;
  Guarded([&] { problems = ChangeHotKeys(chosen); });
  return problems;
}

// ---------------------------------------------------------------------------
// Private operations

void MainWindow::Convert(Asker asker) { (void)Convert(view_.InputText(), asker); }

// Converts and delivers what came of it: the words on the clipboard (when
// asked, and not left to a paste) and then in the result box, or the
// messages in one box, or the failure's text. A clipboard that cannot be
// opened throws before the result box changes.
ConversionResult MainWindow::Convert(std::string_view text, Asker asker) {
  ConversionInput input{text, {}, settings_.options};
  std::array<std::string, 3> pickers;
  if (state_.inputSource == InputSource::Pickers) {
    for (const Picker p : {Picker::Day, Picker::Month, Picker::Year}) {
      const auto i = static_cast<std::size_t>(p);
      pickers[i] = view_.PickerText(p);
      input.pickers[i] = pickers[i];
    }
  }
  const ConversionResult result = ConvertDate(state_, input);
  switch (result.outcome) {
    case Outcome::Converted:
      if (result.toClipboard && (asker == Asker::User || asker == Asker::HotKey)) {
        services_.clipboard.WriteText(result.text);
      }
      view_.SetResultText(result.text);
      break;
    case Outcome::Rejected:
      Tell(result.MessageBoxText());
      break;
    case Outcome::NotAnInteger:
      Tell(asker == Asker::HotKey || asker == Asker::HotKeyInWindow || asker == Asker::Paste
               ? kClipboardHoldsText
               : std::string_view(result.failure));
      break;
  }
  return result;
}

// Writes the date being built into the text field, "5.3.2022" without
// leading zeros. A changed text makes the field the input, as the field's
// change notification would; an unchanged one leaves the lists in charge.
void MainWindow::ShowDateInTextField() {
  const std::string text = std::to_string(state_.day) + "." + std::to_string(state_.month) + "." +
                           std::to_string(state_.year);
  if (text == view_.InputText()) return;
  view_.SetInputText(text);
  SelectTextField();
}

void MainWindow::UpdateAutoStart() { services_.autoStart.Set(settings_.window.autoStart); }

// Starts (or moves) the delayed save: a kill or a power cut then loses at most
// the last second's changes.
void MainWindow::SettingsChanged() { view_.StartSaveTimer(); }

void MainWindow::SaveSettings(SaveReport report) {
  const ScreenPoint position = view_.NormalPosition();
  settings_.xPos = position.x;
  settings_.yPos = position.y;
  settings_.idEnding = static_cast<int>(state_.ending);

  const std::optional<std::string> existing = services_.settingsStorage.Read();
  const std::string content = SerializeSettings(
      settings_, existing ? std::optional<std::string_view>(*existing) : std::nullopt);
  // A background save of what the file already holds has nothing to do.
  if (report != SaveReport::Always && existing == content) return;
  if (services_.settingsStorage.Write(content)) return;
  switch (report) {
    case SaveReport::Always:
      Tell(kCannotSaveSettings);
      return;
    case SaveReport::OncePerRun:
      // A save that keeps failing must not raise a box after every change.
      if (!std::exchange(backgroundSaveFailed_, true)) Tell(kCannotSaveSettings);
      return;
    case SaveReport::Never:
      return;
  }
}

// Each hot key as the settings file names it: a text that names no chord
// gets the default and a line saying so, an empty one switches the key off.
void MainWindow::RegisterHotKeys() {
  std::string report;
  for (std::size_t i = 0; i < kHotKeyRows.size(); ++i) {
    const HotKeyRow& row = kHotKeyRows[i];
    ParsedChord parsed = ParseKeyChord(settings_.hotKeys[i]);
    if (!parsed.readable) {
      report += "Не понимаю сочетание клавиш «" + settings_.hotKeys[i] + "» в " +
                std::string(row.settingKey) + ", использую " + std::string(row.byDefault) + "\n";
      parsed = ParseKeyChord(row.byDefault);
    }
    hotKeysInForce_[i].reset();
    if (!parsed.chord) continue;
    if (services_.hotKeys.Register(row.key, *parsed.chord)) {
      hotKeysInForce_[i] = parsed.chord;
    } else {
      report += "Горячая клавиша " + FormatKeyChord(*parsed.chord, " + ") + " уже используется\n";
    }
  }
  if (report.empty()) return;
  if (activated_) {
    Tell(report);
  } else {
    hotKeyReport_ = std::move(report);
  }
}

// The chords the settings name, as start-up registers them (a chord the
// file does not name read as the key's default), each as the user presses it
// on this desktop.
HotKeyChords MainWindow::ChordsOfSettings() const {
  HotKeyChords chords;
  for (std::size_t i = 0; i < kHotKeyRows.size(); ++i) {
    ParsedChord parsed = ParseKeyChord(settings_.hotKeys[i]);
    if (!parsed.readable) parsed = ParseKeyChord(kHotKeyRows[i].byDefault);
    if (parsed.chord) chords[i] = services_.hotKeys.StandIn(*parsed.chord);
  }
  return chords;
}

// All or nothing: first what can be told from the chords alone, then every
// key lets go of its chord (so that two keys may swap theirs) and takes the
// new one; when one of them is held elsewhere, the keys get back the chords
// they had.
HotKeyProblems MainWindow::ChangeHotKeys(const HotKeyChords& chosen) {
  HotKeyProblems problems;
  bool refused = false;
  for (std::size_t i = 0; i < kHotKeyRows.size(); ++i) {
    if (!chosen[i]) continue;
    const KeyChord& chord = *chosen[i];
    std::string& problem = problems[i];
    if (!CanBeHotKey(chord)) problem = "одной этой клавишей нельзя: добавьте Ctrl, Alt или Win";
    for (std::size_t j = 0; j < i && problem.empty(); ++j) {
      if (chosen[j] == chord) {
        problem = "то же сочетание, что у «" + std::string(kHotKeyRows[j].caption) + "»";
      }
    }
    if (problem.empty()) problem = services_.hotKeys.Unreachable(chord);
    refused = refused || !problem.empty();
  }
  if (refused) return problems;

  ReleaseHotKeys();
  for (std::size_t i = 0; i < kHotKeyRows.size(); ++i) {
    if (chosen[i] && !services_.hotKeys.Register(kHotKeyRows[i].key, *chosen[i])) {
      problems[i] = "занято другой программой";
      refused = true;
    }
  }
  if (refused) {
    ReleaseHotKeys();
    if (!hotKeyDialogOpen_) TakeHotKeysInForce();
    return problems;
  }
  hotKeysInForce_ = chosen;
  for (std::size_t i = 0; i < kHotKeyRows.size(); ++i) {
    settings_.hotKeys[i] = chosen[i] ? FormatKeyChord(*chosen[i]) : std::string();
  }
  SaveSettings(SaveReport::Always);
  return problems;
}

void MainWindow::ReleaseHotKeys() {
  for (const HotKeyRow& row : kHotKeyRows) services_.hotKeys.Unregister(row.key);
}

// A chord the key held before it let go is its own again: no failure to report.
void MainWindow::TakeHotKeysInForce() {
  for (std::size_t i = 0; i < kHotKeyRows.size(); ++i) {
    if (hotKeysInForce_[i]) (void)services_.hotKeys.Register(kHotKeyRows[i].key, *hotKeysInForce_[i]);
  }
}

}  // namespace tesmira
