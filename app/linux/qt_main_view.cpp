#include "app/linux/qt_main_view.h"

#include <QtCore/QEventLoop>
#include <QtCore/QMetaObject>
#include <QtCore/QSignalBlocker>
#include <QtCore/QTimer>
#include <QtCore/QtGlobal>
#include <QtGui/QCloseEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QMoveEvent>
#include <QtGui/QPalette>
#include <QtGui/QScreen>
#include <QtGui/QValidator>
#include <QtGui/QWindow>
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QtGui/QShortcut>
#else
#include <QtWidgets/QShortcut>
#endif
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionComboBox>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "app/linux/qt_hot_key_dialog.h"
#include "shell/qt_text.h"

namespace tesmira {
namespace {

static_assert(kMainWindowInfo.caption == kAppTitle);

const QColor kDarkColour(kMainWindowInfo.darkColour.red, kMainWindowInfo.darkColour.green,
                         kMainWindowInfo.darkColour.blue);

// A label stands left of its list, on the list's row: the table's 13-pixel
// label is 2 pixels below the 21-pixel list. Taking the whole row keeps a
// taller desktop font centred on the list.
bool IsHotKeyDialogKey(const QKeyEvent* e) {
  return e->key() == Qt::Key_K && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

constexpr int kLabelRowOffset96 = 2;
constexpr int kLabelRowHeight96 = 21;
constexpr int kLabelGap96 = 3;  // between a label and its list

// The result box: a double click first selects a word, as in any text
// field, and then the logic selects all.
class ResultBox final : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;
  std::function<void()> onDoubleClick;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QPlainTextEdit::mouseDoubleClickEvent(e);
    if (onDoubleClick) onDoubleClick();
  }
};

// A drop-down list that reports its list opening, by mouse or by keyboard
// (F4, Alt+Down), as Windows' CBN_DROPDOWN does.
class PickerBox final : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> onDropDown;

  void showPopup() override {
    if (onDropDown) onDropDown();
    QComboBox::showPopup();
  }
};

// The table's limit of typed characters, as the Windows field keeps it:
// typing that would make the text longer than the limit (and longer than it
// already is, since the program may put in a longer text) is refused. Text
// the program sets is never cut.
class TypedLengthLimit final : public QValidator {
 public:
  TypedLengthLimit(int limit, const int& previousLength, QObject* parent)
      : QValidator(parent), limit_(limit), previousLength_(previousLength) {}
  State validate(QString& input, int&) const override {
    const auto length = input.size();
    return length > limit_ && length > previousLength_ ? Invalid : Acceptable;
  }

 private:
  int limit_;
  const int& previousLength_;
};

QWidget* MakeWidget(const ControlInfo& info, QWidget* parent) {
  const QString caption = QtText(info.caption);
  switch (info.kind) {
    case ControlKind::GroupBox:
    case ControlKind::RadioGroup:
      return new QGroupBox(caption, parent);
    case ControlKind::RadioButton: {
      auto* radio = new QRadioButton(caption, parent);
      radio->setChecked(info.checked);
      return radio;
    }
    case ControlKind::Label: {
      auto* label = new QLabel(caption, parent);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      return label;
    }
    case ControlKind::DropDownList: {
      auto* combo = new PickerBox(parent);
      for (std::string_view item : info.items) combo->addItem(QtText(item));
      combo->setCurrentIndex(-1);
      return combo;
    }
    case ControlKind::Edit:
      return new QLineEdit(parent);
    case ControlKind::Memo: {
      auto* memo = new ResultBox(parent);
      // Word-wrapped like the Windows box; Tab leaves it instead of typing.
      memo->setTabChangesFocus(true);
      memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      return memo;
    }
    case ControlKind::CheckBox: {
      auto* box = new QCheckBox(caption, parent);
      box->setChecked(info.checked);
      return box;
    }
    case ControlKind::PushButton: {
      auto* button = new QPushButton(caption, parent);
      // Enter on the focused button presses it, as Space does.
      button->setAutoDefault(true);
      return button;
    }
  }
  return new QWidget(parent);
}

// A label's place: its list's row, from its own left edge to the list.
Rect96 LabelPlace96(const ControlInfo& label) {
  const ControlInfo* list = FindControl(kIdCmbDay);
  const int right =
      list != nullptr ? list->place.x - kLabelGap96 : label.place.x + label.place.width;
  return {label.place.x, label.place.y - kLabelRowOffset96, right - label.place.x,
          kLabelRowHeight96};
}

// The first child's top in a frame: the frame's caption must fit above it.
int FirstChildTop96(int groupId) {
  int top = 0;
  bool found = false;
  for (const ControlInfo& info : kControls) {
    if (info.parent != groupId) continue;
    const int y = info.kind == ControlKind::Label ? LabelPlace96(info).y : info.place.y;
    top = found ? std::min(top, y) : y;
    found = true;
  }
  return top;
}

}  // namespace

QtMainView::QtMainView() {
  // One fixed-size window with the system menu, minimise and close buttons.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QtText(kMainWindowInfo.caption));
  BuildControls();
  ComputeScale();
  LayOut();
  Wire();
  saveTimer_.setSingleShot(true);
  saveTimer_.setInterval(kSaveDelayMs);
  connect(&saveTimer_, &QTimer::timeout, this, [this] {
    if (logic_ != nullptr) logic_->SaveTimerElapsed();
  });
  moveSettle_.setSingleShot(true);
  moveSettle_.setInterval(kMoveSettleMs);
  connect(&moveSettle_, &QTimer::timeout, this, [this] { MoveSettleElapsed(); });
}

QtMainView::~QtMainView() = default;

void QtMainView::StartSaveTimer() { saveTimer_.start(); }

void QtMainView::Create() {
  if (logic_ != nullptr) logic_->FormCreate();
}

void QtMainView::EndQuietly() {
  closing_ = true;
  saveTimer_.stop();
  moveSettle_.stop();
  // exit, not quit: Qt 6's quit closes the windows first (FormClose), and
  // exit also ends a message box's loop that may be running now.
  QCoreApplication::exit(0);
}

QWidget* QtMainView::Control(int id) const noexcept {
  const int slot = id - kFirstId;
  if (slot < 0 || slot >= static_cast<int>(controls_.size())) return nullptr;
  return controls_[static_cast<std::size_t>(slot)];
}

QComboBox* QtMainView::Combo(tesmira::Picker which) const noexcept {
  return static_cast<QComboBox*>(Control(PickerControl(which)));
}

QCheckBox* QtMainView::Box(ControlId box) const noexcept {
  return static_cast<QCheckBox*>(Control(box));
}

int QtMainView::Scale(int pixels96) const noexcept {
  return static_cast<int>(std::lround(pixels96 * scale_));
}

// ---------------------------------------------------------------------------
// Building the window

void QtMainView::BuildControls() {
  const std::vector<const ControlInfo*> order = ControlsInCreationOrder();
  QWidget* previousFocusable = nullptr;
  for (const ControlInfo* info : order) {
    QWidget* parent = info->parent == kNoParent ? this : Control(info->parent);
    QWidget* widget = MakeWidget(*info, parent != nullptr ? parent : this);
    // Tests and assistive technology find the controls by these.
    widget->setObjectName(QStringLiteral("control%1").arg(info->id));
    if (!info->visible) widget->hide();
    controls_[static_cast<std::size_t>(info->id - kFirstId)] = widget;
    if (widget->focusPolicy() != Qt::NoFocus && info->tabOrder >= 0) {
      if (previousFocusable != nullptr) QWidget::setTabOrder(previousFocusable, widget);
      previousFocusable = widget;
    }
  }
  editInput_ = static_cast<QLineEdit*>(Control(kIdEditInput));
  memoText_ = static_cast<QPlainTextEdit*>(Control(kIdMemoText));
  endingNeuter_ = static_cast<QRadioButton*>(Control(kIdRbEndingNeuter));
  endingGenitive_ = static_cast<QRadioButton*>(Control(kIdRbEndingGenitive));
  editInput_->setValidator(new TypedLengthLimit(FindControl(kIdEditInput)->typedLimit,
                                                previousInputLength_, editInput_));
}

// The least factor (not below 1) at which every control of the table holds
// its content with the desktop's font and style.
void QtMainView::ComputeScale() {
  double need = 1.0;
  const auto require = [&need](int available96, int pixels) {
    if (available96 > 0) need = std::max(need, static_cast<double>(pixels) / available96);
  };
  const QFontMetrics metrics(font());
  for (const ControlInfo& info : kControls) {
    QWidget* widget = Control(info.id);
    if (widget == nullptr || !info.visible) continue;
    switch (info.kind) {
      case ControlKind::GroupBox:
      case ControlKind::RadioGroup:
        require(info.place.width, widget->minimumSizeHint().width());
        require(FirstChildTop96(info.id), metrics.height() + 1);
        break;
      case ControlKind::Label: {
        const Rect96 place = LabelPlace96(info);
        require(place.width, widget->sizeHint().width());
        require(place.height, widget->sizeHint().height());
        break;
      }
      case ControlKind::DropDownList: {
        // The widest item any list gets: a four-digit year.
        QStyleOptionComboBox option;
        option.initFrom(widget);
        const QSize text(metrics.horizontalAdvance(QStringLiteral("2099")), metrics.height());
        require(info.place.width,
                style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, widget).width());
        require(info.place.height, widget->sizeHint().height());
        break;
      }
      case ControlKind::Edit:
        require(info.place.height, widget->sizeHint().height());
        break;
      case ControlKind::Memo: {
        // Two lines of words, as the Windows box shows.
        const auto* memo = static_cast<const QPlainTextEdit*>(widget);
        const int margins = 2 * (memo->frameWidth() +
                                 static_cast<int>(std::ceil(memo->document()->documentMargin())));
        require(info.place.height, 2 * metrics.lineSpacing() + margins);
        break;
      }
      case ControlKind::CheckBox:
      case ControlKind::RadioButton:
      case ControlKind::PushButton:
        require(info.place.width, widget->sizeHint().width());
        require(info.place.height, widget->sizeHint().height());
        break;
    }
  }
  // Round up to a twentieth: figures that do not change with each pixel of
  // a font's width.
  scale_ = std::ceil(need * 20.0 - 1e-9) / 20.0;
}

void QtMainView::LayOut() {
  for (const ControlInfo& info : kControls) {
    QWidget* widget = Control(info.id);
    if (widget == nullptr) continue;
    const Rect96 place = info.kind == ControlKind::Label ? LabelPlace96(info) : info.place;
    widget->setGeometry(Scale(place.x), Scale(place.y), Scale(place.width), Scale(place.height));
  }
  setFixedSize(Scale(kMainWindowInfo.clientWidth96), Scale(kMainWindowInfo.clientHeight96));
}

void QtMainView::Wire() {
  // Ctrl+K opens the hot-key dialog while the window has the focus.
  auto* hotKeys = new QShortcut(QKeySequence(QStringLiteral("Ctrl+K")), this);
  hotKeys->setContext(Qt::WindowShortcut);
  connect(hotKeys, &QShortcut::activated, this, [this] {
    if (logic_ != nullptr) logic_->PmHotKeysClick();
  });

  auto* button = static_cast<QPushButton*>(Control(kIdButtonConvert));
  connect(button, &QPushButton::clicked, this, [this] {
    if (logic_ != nullptr) logic_->ButtonConvertClick();
  });

  // Typed, pasted, cut or undone by the user; not the program's own changes.
  connect(editInput_, &QLineEdit::textEdited, this, [this] {
    if (logic_ != nullptr) logic_->EditInputChange();
  });
  connect(editInput_, &QLineEdit::textChanged, this,
          [this](const QString& text) { previousInputLength_ = static_cast<int>(text.size()); });
  editInput_->installEventFilter(this);

  // A pick by mouse, keyboard or wheel; the program's own index changes do
  // not raise activated().
  const auto wirePicker = [this](tesmira::Picker which, void (MainWindow::*click)() noexcept,
                                 std::function<void(MainWindow&, int)> change) {
    auto* combo = static_cast<PickerBox*>(Combo(which));
    combo->onDropDown = [this, click] {
      if (logic_ != nullptr) (logic_->*click)();
    };
    connect(combo, qOverload<int>(&QComboBox::activated), this,
            [this, click, change = std::move(change)](int picked) {
              if (logic_ == nullptr || picked < 0) return;
              (logic_->*click)();
              change(*logic_, picked);
            });
  };
  wirePicker(tesmira::Picker::Day, &MainWindow::CmbDayClick,
             [](MainWindow& logic, int picked) { logic.CmbDayChange(picked); });
  wirePicker(tesmira::Picker::Month, &MainWindow::CmbMonthClick,
             [](MainWindow& logic, int picked) { logic.CmbMonthChange(picked); });
  wirePicker(tesmira::Picker::Year, &MainWindow::CmbYearClick,
             [](MainWindow& logic, int) { logic.CmbYearChange(); });

  // toggled(), not clicked(): assistive technology ticks a box or picks a
  // radio button through its accessible "Toggle" action, which changes the
  // state without a click. The program's own changes block the signals.
  connect(endingNeuter_, &QRadioButton::toggled, this, [this](bool on) {
    if (on && logic_ != nullptr) logic_->RgEndingClick(0);
  });
  connect(endingGenitive_, &QRadioButton::toggled, this, [this](bool on) {
    if (on && logic_ != nullptr) logic_->RgEndingClick(1);
  });

  // Mouse, Space and the accessible action all come here, after the tick
  // changed; SetChecked from the program raises nothing.
  for (std::size_t i = 0; i < kOptionRows.size(); ++i) {
    const ControlId box = OptionBox(i);
    connect(Box(box), &QCheckBox::toggled, this, [this, box](bool on) {
      if (logic_ != nullptr) logic_->CheckBoxToggled(box, on);
    });
  }

  static_cast<ResultBox*>(memoText_)->onDoubleClick = [this] {
    if (logic_ != nullptr) logic_->MemoTextDblClick();
  };

  // A click on a frame (or a label in it) reaches the frame.
  Control(kIdGbDate)->installEventFilter(this);
  Control(kIdGbInput)->installEventFilter(this);
}

// ---------------------------------------------------------------------------
// Events

bool QtMainView::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate && logic_ != nullptr) logic_->FormActivate();
  return QWidget::event(e);
}

void QtMainView::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() != QEvent::WindowStateChange || !isMinimized() || !minimizeToTray_) return;
  // Hiding from inside the state change would confuse some window managers
  // about the state; do it once the change is through.
  QTimer::singleShot(0, this, [this] {
    if (isMinimized() && isVisible() && minimizeToTray_ && minimizeToTray_()) hide();
  });
}

void QtMainView::closeEvent(QCloseEvent* e) {
  if (!closing_) {
    closing_ = true;
    if (logic_ != nullptr) logic_->FormClose();
  }
  e->accept();
  // Closing the one window ends the program, also when it was hidden in the
  // notification area (Qt would then not see a last window close).
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void QtMainView::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  if (closing_ || !isVisible() || isMinimized()) return;
  moveSettle_.start();
}

// Only a new place counts: the window manager's own moves as it maps the
// window (frames, placement) end where the program put it, and a restore
// from the notification area puts it back where it was.
void QtMainView::MoveSettleElapsed() {
  if (logic_ == nullptr || closing_ || !isVisible() || isMinimized()) return;
  const QPoint now = pos();
  if (!positionKnown_) {
    // No MoveTo ran: where the window manager placed it is the start.
    positionKnown_ = true;
    knownPosition_ = now;
    return;
  }
  if (now == knownPosition_) return;
  knownPosition_ = now;
  logic_->FormMoved();
}

bool QtMainView::eventFilter(QObject* watched, QEvent* e) {
  if (logic_ == nullptr) return false;
  const bool leftRelease = e->type() == QEvent::MouseButtonRelease &&
                           static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
  if (watched == editInput_) {
    // The field would take Ctrl+K (delete to the end of the line) before
    // the window's shortcut sees it.
    if (e->type() == QEvent::ShortcutOverride && IsHotKeyDialogKey(static_cast<QKeyEvent*>(e))) {
      e->ignore();
      return true;
    }
    if (e->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      // Tab and Shift+Tab move the focus on; the field never sees them.
      if (key != Qt::Key_Tab && key != Qt::Key_Backtab) {
        logic_->EditInputKeyDown(key == Qt::Key_Return || key == Qt::Key_Enter);
      }
    } else if (leftRelease) {
      logic_->EditInputClick();
    }
  } else if (leftRelease && watched == Control(kIdGbDate)) {
    logic_->GbDateClick();
  } else if (leftRelease && watched == Control(kIdGbInput)) {
    logic_->GbInputClick();
  }
  return false;
}

// ---------------------------------------------------------------------------
// MainView

std::string QtMainView::InputText() const { return editInput_->text().toStdString(); }

void QtMainView::SetInputText(std::string_view text) {
  const QString value = QtText(text);
  // The typing limit must let the program's own text through whole.
  previousInputLength_ = std::max(previousInputLength_, static_cast<int>(value.size()));
  editInput_->setText(value);
}

std::string QtMainView::PickerText(tesmira::Picker which) const {
  const QComboBox* combo = Combo(which);
  return combo->currentIndex() < 0 ? std::string() : combo->currentText().toStdString();
}

void QtMainView::SetPickerIndex(tesmira::Picker which, int index) {
  Combo(which)->setCurrentIndex(index);
}

void QtMainView::FillYears(int first, int count, int selectedIndex) {
  QComboBox* combo = Combo(tesmira::Picker::Year);
  QStringList years;
  years.reserve(count);
  for (int i = 0; i < count; ++i) years << QString::number(first + i);
  combo->clear();
  combo->addItems(years);
  combo->setCurrentIndex(selectedIndex);
}

void QtMainView::SetChecked(ControlId box, bool checked) {
  const QSignalBlocker quiet(Box(box));
  Box(box)->setChecked(checked);
}

void QtMainView::SetEnabled(ControlId box, bool enabled) { Box(box)->setEnabled(enabled); }

void QtMainView::SetUnavailable(ControlId box, std::string_view why) {
  Box(box)->setEnabled(false);
  Box(box)->setToolTip(QtText(why));
}

int QtMainView::EndingIndex() const {
  if (endingNeuter_->isChecked()) return 0;
  if (endingGenitive_->isChecked()) return 1;
  return -1;
}

void QtMainView::SetEndingIndex(int index) {
  // Exclusive buttons cannot all be unticked; lift that for the moment.
  endingNeuter_->setAutoExclusive(false);
  endingGenitive_->setAutoExclusive(false);
  const QSignalBlocker quietNeuter(endingNeuter_);
  const QSignalBlocker quietGenitive(endingGenitive_);
  endingNeuter_->setChecked(index == 0);
  endingGenitive_->setChecked(index == 1);
  endingNeuter_->setAutoExclusive(true);
  endingGenitive_->setAutoExclusive(true);
}

void QtMainView::SetResultText(std::string_view text) { memoText_->setPlainText(QtText(text)); }

void QtMainView::SelectAllResult() {
  memoText_->selectAll();
  memoText_->setFocus();  // Ctrl+C copies them
}

void QtMainView::ShowMessage(std::string_view text) { ShowBox(QtText(text)); }

void QtMainView::ShowHotKeyDialog(const HotKeyChords& chords,
                                  const std::optional<DesktopHotKeys>& desktop) {
  if (desktop) {
    QtHotKeyDialog dialog(this, palette(), *desktop);
    dialog.exec();
    return;
  }
  QtHotKeyDialog dialog(
      this, palette(), editInput_->palette(), chords,
      [this](const HotKeyChords& chosen) {
        return logic_ != nullptr ? logic_->HotKeysChosen(chosen) : HotKeyProblems{};
      },
      keyNames_);
  dialog.exec();
}

// A right click on the window's free area (the fields have menus of their
// own).
void QtMainView::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  connect(menu.addAction(QtText(kHotKeysItem)), &QAction::triggered, this, [this] {
    if (logic_ != nullptr) logic_->PmHotKeysClick();
  });
  menu.exec(e->globalPos());
}

void QtMainView::ShowBox(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QtText(kAppTitle), text, QMessageBox::Ok, this);
  box.exec();
}

// Told once ever, with the window open: after what runs now.
void QtMainView::TellOnce(std::string_view text) {
  if (said_ == nullptr || text.empty() || !said_->First(text)) return;
  QTimer::singleShot(0, this, [this, message = std::string(text)] { ShowMessage(message); });
}

// Dark: one grey for the window and everything drawn on it (frames, labels,
// boxes, the ending group) and for the fields (lists, text field, result).
// The button keeps its face. Light: the desktop's own colours.
void QtMainView::ApplyTheme(bool dark) {
  QPalette window;
  if (dark) window.setColor(QPalette::Window, kDarkColour);
  setPalette(window);
  QPalette field;
  if (dark) {
    field.setColor(QPalette::Base, kDarkColour);
    field.setColor(QPalette::Button, kDarkColour);  // a list without typing is drawn as a button
  }
  for (const int id : {kIdCmbDay, kIdCmbMonth, kIdCmbYear, kIdEditInput, kIdMemoText}) {
    Control(id)->setPalette(field);
  }
}

// Qt makes a new native window to change this flag and hides the old one;
// the new one is shown where the old one was, in the same state. The tray
// icon and the hot keys belong to no window, so they stay in force.
void QtMainView::SetStayOnTop(bool onTop) {
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return;
  const bool visible = isVisible();
  const bool minimized = isMinimized();
  const QPoint position = pos();
  setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  if (!visible || isVisible()) return;
  move(position);
  if (minimized) {
    showMinimized();
  } else {
    show();
    activateWindow();
  }
}

ScreenPoint QtMainView::NormalPosition() const {
  // pos() is the frame's corner and keeps the last one while the window is
  // minimised or hidden in the notification area.
  return {pos().x(), pos().y()};
}

void QtMainView::MoveTo(ScreenPoint topLeft) {
  QRect target(QPoint(topLeft.x, topLeft.y), frameGeometry().size());
  // A position saved on a monitor that is gone (or a hand-edited one) would
  // open the window where nobody can see it: bring it onto the primary
  // screen's work area instead.
  bool onScreen = false;
  for (const QScreen* screen : QGuiApplication::screens()) {
    onScreen = onScreen || screen->geometry().intersects(target);
  }
  if (!onScreen && QGuiApplication::primaryScreen() != nullptr) {
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const ScreenPoint inside = KeptInside({target.x(), target.y(), target.width(), target.height()},
                                          {work.x(), work.y(), work.width(), work.height()});
    target.moveTo(inside.x, inside.y);
  }
  move(target.topLeft());
  knownPosition_ = target.topLeft();
  positionKnown_ = true;
}

void QtMainView::Restore() {
  if (isMinimized() || isHidden()) showNormal();
  show();
  raise();
  activateWindow();
}

namespace {

// Runs the event loop, with the user's input held back, until a window of
// the program has the focus or `limit` has passed; whether one has it.
bool FocusWithin(std::chrono::milliseconds limit) {
  if (QGuiApplication::focusWindow() != nullptr) return true;
  QEventLoop loop;
  QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &loop, [&loop](QWindow* window) {
    if (window != nullptr) loop.quit();
  });
  QTimer::singleShot(static_cast<int>(limit.count()), &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  return QGuiApplication::focusWindow() != nullptr;
}

// How long a Wayland window asks for the focus before it is shown afresh.
constexpr std::chrono::milliseconds kActivationPatience{300};

}  // namespace

// A Wayland desktop gives the focus to a window that asks for it only with
// an activation token from the program the user works in; GNOME 43 runs a
// custom shortcut's command (tesmira --trigger) with none, so the window
// stays behind and cannot read the clipboard. Mutter does focus a window
// that is new, though (as it does the program's message boxes): a window
// that has not got the focus is hidden, which ends its Wayland surface, and
// shown again as a new one, in front and focused.
bool QtMainView::WaitForFocus(std::chrono::milliseconds limit) {
  const std::chrono::milliseconds first = std::min(limit, kActivationPatience);
  if (FocusWithin(first)) return true;
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return false;
  // A box of ours still open (the one told at start, say) would stay behind
  // the new window, and being modal it would hold back every key the user
  // gives the window, Ctrl+C of the words too: it is done with, as its OK
  // would.
  if (QWidget* box = QApplication::activeModalWidget(); box != nullptr && box != this) {
    box->close();
  }
  hide();
  show();
  return FocusWithin(limit - first);
}

void QtMainView::Close() { close(); }

}  // namespace tesmira
