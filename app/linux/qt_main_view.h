// QtMainView: the program's one window on Linux, built with Qt Widgets.
//
// It builds the controls from the table in window/controls.h, with the same
// captions and keyboard order as the Windows window, and lays them out with
// the table's arrangement scaled by one factor: the desktop's font is larger
// than the 8-point font the table was drawn for, so the factor is the least
// that lets every caption, list and field show whole (never below 1). The
// window has a fixed size and no maximise button.
//
// Every user action becomes one call of a MainWindow handler; the MainView
// calls made by the logic change the widgets without raising handlers.
//
//   QtMainView view;
//   MainWindow logic(view, services);
//   view.SetLogic(logic);
//   view.Create();  // FormCreate runs inside
//   view.show();
//
// Minimising asks the hook set with SetMinimizeToTray whether the window
// may hide in the notification area; without a tray it stays an ordinary
// minimised window.
//
// A move of the window on screen by the user reaches the logic as FormMoved
// once the window has come to rest at a new place; the program's own moves
// (MoveTo, the window manager placing the window as it maps it) and anything
// while the window is hidden or minimised do not.
#pragma once

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/linux/qt_hot_key_dialog.h"
#include "app/linux/said_once.h"
#include "window/control_ids.h"
#include "window/controls.h"
#include "window/main_window.h"
#include "window/view.h"

class QCheckBox;
class QContextMenuEvent;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace tesmira {

class QtMainView : public QWidget, public MainView {
 public:
  QtMainView();
  ~QtMainView() override;
  QtMainView(const QtMainView&) = delete;
  QtMainView& operator=(const QtMainView&) = delete;

  // The logic whose handlers the window's events call; set before Create.
  void SetLogic(MainWindow& logic) noexcept { logic_ = &logic; }
  // Runs FormCreate; the window is still hidden.
  void Create();
  // Ends the event loop without the window's own closing: the logic has
  // already saved (SessionEnding), so FormClose does not run and no timer of
  // the window fires any more.
  void EndQuietly();

  // Asked when the user minimises the window; true means the notification
  // area took it (the window is then hidden).
  void SetMinimizeToTray(std::function<bool()> hook) { minimizeToTray_ = std::move(hook); }
  // How the hot-key dialog names a key pressed by its keycode
  // (LinuxSession::KeyOf); without it the dialog takes Qt's keys.
  void SetKeyNames(KeyNames names) { keyNames_ = std::move(names); }
  // What TellOnce has told is kept in `said` (which outlives this); without
  // it (a copy started in the notification area) TellOnce tells nothing.
  void KeepToldIn(SaidOnce* said) noexcept { said_ = said; }

  // The widget made for a control of the table (nullptr for an unknown id).
  QWidget* Control(int id) const noexcept;
  // The factor applied to the table's 96-DPI figures.
  double layoutScale() const noexcept { return scale_; }

  // MainView
  std::string InputText() const override;
  void SetInputText(std::string_view text) override;
  std::string PickerText(Picker which) const override;
  void SetPickerIndex(Picker which, int index) override;
  void FillYears(int first, int count, int selectedIndex) override;
  void SetChecked(ControlId box, bool checked) override;
  void SetEnabled(ControlId box, bool enabled) override;
  void SetUnavailable(ControlId box, std::string_view why) override;
  int EndingIndex() const override;
  void SetEndingIndex(int index) override;
  void SetResultText(std::string_view text) override;
  void SelectAllResult() override;
  void ShowMessage(std::string_view text) override;
  void ShowHotKeyDialog(const HotKeyChords& chords,
                        const std::optional<DesktopHotKeys>& desktop) override;
  void TellOnce(std::string_view text) override;
  void ApplyTheme(bool dark) override;
  void SetStayOnTop(bool onTop) override;
  void StartSaveTimer() override;
  ScreenPoint NormalPosition() const override;
  void MoveTo(ScreenPoint topLeft) override;
  void Restore() override;
  bool WaitForFocus(std::chrono::milliseconds limit) override;
  void Close() override;

 protected:
  // The modal box ShowMessage opens: the caption "Tesmira 1.03", `text`, OK.
  virtual void ShowBox(const QString& text);

  bool event(QEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildControls();
  void ComputeScale();
  void LayOut();
  void Wire();
  void MoveSettleElapsed();
  int Scale(int pixels96) const noexcept;

  QComboBox* Combo(tesmira::Picker which) const noexcept;
  QCheckBox* Box(ControlId box) const noexcept;
  QLineEdit* editInput_ = nullptr;
  QPlainTextEdit* memoText_ = nullptr;
  QRadioButton* endingNeuter_ = nullptr;
  QRadioButton* endingGenitive_ = nullptr;

  static constexpr int kFirstId = kIdGbDate;
  std::array<QWidget*, kControlIdCount> controls_{};

  QTimer saveTimer_;
  // A drag sends a stream of moves, and mapping a window a few of its own:
  // the place counts once no move has come for this long.
  static constexpr int kMoveSettleMs = 250;
  QTimer moveSettle_;
  QPoint knownPosition_;  // the place the logic last set or was told of
  bool positionKnown_ = false;
  MainWindow* logic_ = nullptr;
  std::function<bool()> minimizeToTray_;
  KeyNames keyNames_;
  SaidOnce* said_ = nullptr;
  double scale_ = 1.0;
  bool closing_ = false;         // FormClose ran; a second close event does nothing
  int previousInputLength_ = 0;  // for the typing limit, see BuildControls
};

}  // namespace tesmira
