// The Qt window's wiring, on Qt's offscreen platform: the widgets come from
// the control table, and what the user does to them reaches the window logic
// as the Windows window's events do. The logic's own tests (tests/window)
// play the same user on an in-memory view; here the same steps, done to real
// widgets, must give the same results.
#include <gtest/gtest.h>

#include <QtGui/QAccessible>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/linux/qt_main_view.h"
#include "shell/clipboard_linux.h"
#include "shell/qt_text.h"
#include "shell/session_linux.h"
#include "tests/support/option_boxes.h"
#include "tests/support/scoped_env.h"
#include "tests/window/fakes.h"
#include "window/controls.h"

namespace tesmira {
namespace {

using namespace boxes;

using testing::FakeServices;
using testing::Harness;

// The Qt window with its message boxes noted instead of shown.
class NotingView final : public QtMainView {
 public:
  explicit NotingView(std::vector<std::string>& messages) : messages_(messages) {}

 protected:
  void ShowBox(const QString& text) override { messages_.push_back(text.toStdString()); }

 private:
  std::vector<std::string>& messages_;
};

// The Qt window over the same fakes the logic's tests use.
struct QtHarness : FakeServices {
  QtHarness() {
    view.SetLogic(window);
    view.Create();
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
  }

  template <class Widget>
  Widget* Get(int id) {
    auto* widget = qobject_cast<Widget*>(view.Control(id));
    EXPECT_NE(widget, nullptr) << "control " << id;
    return widget;
  }
  QCheckBox* Box(ControlId box) { return Get<QCheckBox>(box); }
  std::string Result() { return Get<QPlainTextEdit>(kIdMemoText)->toPlainText().toStdString(); }
  std::string Input() { return Get<QLineEdit>(kIdEditInput)->text().toStdString(); }

  std::vector<std::string> messages;
  NotingView view{messages};
  MainWindow window{view, services()};
};

// The in-memory reference, started the same way.
std::unique_ptr<Harness> Reference() {
  auto reference = std::make_unique<Harness>();
  reference->window.FormCreate();
  reference->window.FormActivate();
  return reference;
}

// A box's, a radio button's or a push button's style option, as it paints.
QStyleOptionButton ButtonOption(QWidget* widget) {
  QStyleOptionButton option;
  option.initFrom(widget);
  option.text = qobject_cast<QAbstractButton*>(widget)->text();
  return option;
}

// Where a widget shows its text: beside the indicator of a box or a radio
// button, within the frame of a button, the edit field of a list, a label's
// contents.
QRect TextArea(const ControlInfo& info, QWidget* widget) {
  QStyle* style = widget->style();
  switch (info.kind) {
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::PushButton: {
      const QStyleOptionButton option = ButtonOption(widget);
      const QStyle::SubElement element =
          info.kind == ControlKind::CheckBox      ? QStyle::SE_CheckBoxContents
          : info.kind == ControlKind::RadioButton ? QStyle::SE_RadioButtonContents
                                                  : QStyle::SE_PushButtonContents;
      return style->subElementRect(element, &option, widget);
    }
    case ControlKind::DropDownList: {
      QStyleOptionComboBox option;
      option.initFrom(widget);
      option.editable = false;
      return style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                   widget);
    }
    case ControlKind::Label:
      return widget->contentsRect();
    default:
      return widget->rect();
  }
}

// Where a frame shows its caption.
QRect CaptionArea(QGroupBox* box) {
  QStyleOptionGroupBox option;
  option.initFrom(box);
  option.text = box->title();
  option.lineWidth = 1;
  option.textAlignment = box->alignment();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
}

// What a control paints, in its parent's coordinates: the indicator and the
// caption of a box or a radio button, all of any other control.
QRect Painted(const ControlInfo& info, QWidget* widget) {
  if (info.kind != ControlKind::CheckBox && info.kind != ControlKind::RadioButton) {
    return widget->geometry();
  }
  const QStyleOptionButton option = ButtonOption(widget);
  const QRect indicator = widget->style()->subElementRect(info.kind == ControlKind::CheckBox
                                                              ? QStyle::SE_CheckBoxIndicator
                                                              : QStyle::SE_RadioButtonIndicator,
                                                          &option, widget);
  const QRect text =
      widget->style()->itemTextRect(widget->fontMetrics(), TextArea(info, widget),
                                    Qt::AlignLeft | Qt::AlignVCenter, true, option.text);
  return indicator.united(text).translated(widget->pos());
}

// The window as the user sees it: every control of the table is there, of
// its kind and with its caption, inside the window and inside its frame, no
// two of a frame on top of each other, no caption or list item cut off, in a
// window of the fixed size the scale for this desktop's font gives.
TEST(QtMainViewTest, WidgetsFollowTheControlTable) {
  QtHarness qt;
  const double scale = qt.view.layoutScale();
  EXPECT_GE(scale, 1.0);
  const auto scaled = [scale](int pixels96) {
    return static_cast<int>(std::lround(pixels96 * scale));
  };
  EXPECT_EQ(qt.view.size(),
            QSize(scaled(kMainWindowInfo.clientWidth96), scaled(kMainWindowInfo.clientHeight96)));
  EXPECT_EQ(qt.view.minimumSize(), qt.view.size());  // fixed size
  EXPECT_EQ(qt.view.maximumSize(), qt.view.size());
  EXPECT_EQ(qt.view.windowTitle(), QStringLiteral("Tesmira 1.03"));
  EXPECT_FALSE(qt.view.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

  for (const ControlInfo& info : kControls) {
    SCOPED_TRACE(::testing::Message() << "control " << info.id << " " << info.caption);
    QWidget* widget = qt.view.Control(info.id);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->isVisible(), info.visible);
    const QString caption = QtText(info.caption);
    switch (info.kind) {
      case ControlKind::GroupBox:
      case ControlKind::RadioGroup:
        ASSERT_NE(qobject_cast<QGroupBox*>(widget), nullptr);
        EXPECT_EQ(qobject_cast<QGroupBox*>(widget)->title(), caption);
        break;
      case ControlKind::RadioButton:
        ASSERT_NE(qobject_cast<QRadioButton*>(widget), nullptr);
        EXPECT_EQ(qobject_cast<QRadioButton*>(widget)->text(), caption);
        break;
      case ControlKind::Label:
        ASSERT_NE(qobject_cast<QLabel*>(widget), nullptr);
        EXPECT_EQ(qobject_cast<QLabel*>(widget)->text(), caption);
        break;
      case ControlKind::CheckBox:
        ASSERT_NE(qobject_cast<QCheckBox*>(widget), nullptr);
        EXPECT_EQ(qobject_cast<QCheckBox*>(widget)->text(), caption);
        break;
      case ControlKind::PushButton:
        ASSERT_NE(qobject_cast<QPushButton*>(widget), nullptr);
        EXPECT_EQ(qobject_cast<QPushButton*>(widget)->text(), caption);
        break;
      case ControlKind::DropDownList:
        ASSERT_NE(qobject_cast<QComboBox*>(widget), nullptr);
        EXPECT_FALSE(qobject_cast<QComboBox*>(widget)->isEditable());
        break;
      case ControlKind::Edit:
        EXPECT_NE(qobject_cast<QLineEdit*>(widget), nullptr);
        break;
      case ControlKind::Memo:
        EXPECT_NE(qobject_cast<QPlainTextEdit*>(widget), nullptr);
        break;
    }
    QWidget* parent = info.parent == kNoParent ? &qt.view : qt.view.Control(info.parent);
    EXPECT_EQ(widget->parentWidget(), parent);
    if (!info.visible) continue;

    // Wholly inside the window, and inside its frame below the frame's caption.
    EXPECT_TRUE(qt.view.rect().contains(QRect(widget->mapTo(&qt.view, QPoint()), widget->size())))
        << "window " << qt.view.width() << "x" << qt.view.height();
    if (auto* frame = qobject_cast<QGroupBox*>(parent)) {
      EXPECT_TRUE(frame->rect().contains(widget->geometry()))
          << "frame " << frame->width() << "x" << frame->height();
      EXPECT_FALSE(Painted(info, widget).intersects(CaptionArea(frame)))
          << "covers the frame's caption";
    }

    // Nothing cut off: the caption, or every item of a list, in one line of
    // the widget's font within the part of the widget that shows text.
    const QFontMetrics metrics = widget->fontMetrics();
    const QRect area = TextArea(info, widget);
    QStringList texts;
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
      // The style sizes a frame's caption to its text.
      EXPECT_TRUE(frame->rect().contains(CaptionArea(frame)))
          << "caption " << CaptionArea(frame).width() << " wide";
    } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
      for (int i = 0; i < list->count(); ++i) texts.push_back(list->itemText(i));
    } else if (!caption.isEmpty()) {
      texts.push_back(caption);
    }
    for (const QString& text : texts) {
      EXPECT_LE(metrics.horizontalAdvance(text), area.width()) << text.toStdString();
      EXPECT_LE(metrics.height(), area.height()) << text.toStdString();
    }
  }

  // No two visible controls of one frame (or of the window) show on top of
  // each other. A box's or a radio button's row may reach into the next one
  // (the table's rows of 17 pixels stand 16 apart), so for those what counts
  // is what they paint: the indicator and the caption.
  for (const ControlInfo& one : kControls) {
    for (const ControlInfo& other : kControls) {
      if (&other <= &one || one.parent != other.parent || !one.visible || !other.visible) continue;
      EXPECT_FALSE(Painted(one, qt.view.Control(one.id))
                       .intersects(Painted(other, qt.view.Control(other.id))))
          << "controls " << one.id << " " << one.caption << " and " << other.id << " "
          << other.caption;
    }
  }
  EXPECT_EQ(qt.Get<QComboBox>(kIdCmbDay)->count(), 31);
  EXPECT_EQ(qt.Get<QComboBox>(kIdCmbYear)->count(), 200);
}

TEST(QtMainViewTest, TabFollowsTheWindowsKeyboardOrder) {
  QtHarness qt;
  const std::vector<int> expected = {
      kIdButtonConvert,
      // gbOptions
      kCapital, kClipboard, kAutoPaste, kBracketText, kBracketDate, kYearNum, kAutoStart, kDayNum,
      kMonthNum, kCapitalFirst, kStayTop, kDark, kIdMemoText,
      // gbInsert
      kInsert, kInsertDot, kInsertYear, kInsertNull, kInsertOne,
      // gbDate, gbInput, rgEnding
      kIdCmbDay, kIdCmbMonth, kIdCmbYear, kIdEditInput, kIdRbEndingNeuter, kIdRbEndingGenitive};
  std::vector<int> order;
  QWidget* first = qt.view.Control(kIdButtonConvert);
  QWidget* widget = first;
  do {
    for (const ControlInfo& info : kControls) {
      if (qt.view.Control(info.id) == widget && widget->isVisible() &&
          (widget->focusPolicy() & Qt::TabFocus) != 0) {
        order.push_back(info.id);
      }
    }
    widget = widget->nextInFocusChain();
  } while (widget != first && order.size() < 100);
  EXPECT_EQ(order, expected);
}

TEST(QtMainViewTest, StartShowsTodayInWords) {
  QtHarness qt;
  const auto reference = Reference();
  EXPECT_EQ(qt.Input(), "5.4.2022");
  EXPECT_EQ(qt.Get<QComboBox>(kIdCmbDay)->currentText(), QStringLiteral("05"));
  EXPECT_EQ(qt.Get<QComboBox>(kIdCmbMonth)->currentText(), QStringLiteral("04"));
  EXPECT_EQ(qt.Get<QComboBox>(kIdCmbYear)->currentText(), QStringLiteral("2022"));
  EXPECT_FALSE(qt.Result().empty());
  EXPECT_EQ(qt.Result(), reference->view.result);
  EXPECT_EQ(qt.clipboard.writeCount, 0);  // the clipboard stays the user's
  EXPECT_TRUE(qt.Get<QRadioButton>(kIdRbEndingNeuter)->isChecked());
  EXPECT_FALSE(qt.Box(kBracketDate)->isEnabled());
}

// A box the session cannot serve (a paste on Wayland): greyed out, its tick
// left alone, the reason on hovering.
TEST(QtMainViewTest, UnavailableBoxIsGreyedWithItsReason) {
  QtHarness qt;
  qt.view.SetChecked(kAutoPaste, true);
  qt.view.SetUnavailable(kAutoPaste, "нельзя нажимать клавиши");
  EXPECT_FALSE(qt.Box(kAutoPaste)->isEnabled());
  EXPECT_TRUE(qt.Box(kAutoPaste)->isChecked());
  EXPECT_EQ(qt.Box(kAutoPaste)->toolTip(), QStringLiteral("нельзя нажимать клавиши"));
}

// The accessible "Toggle" action a screen reader uses on a box or a radio
// button (on Windows the same action clicks the control).
void AccessibleToggle(QWidget* widget) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  QAccessibleActionInterface* actions =
      accessible != nullptr ? accessible->actionInterface() : nullptr;
  if (actions == nullptr) {
    ADD_FAILURE() << "no accessible actions";
    return;
  }
  actions->doAction(QAccessibleActionInterface::toggleAction());
}

// A tick by mouse, by Space or by assistive technology converts at once, as
// Windows' BN_CLICKED does.
TEST(QtMainViewTest, OptionBoxByMouseKeyboardOrAccessibilityConverts) {
  enum class Input { Mouse, Space, AccessibleToggle };
  struct Row {
    const char* name;
    ControlId box;
    Input input;
  };
  const Row rows[] = {
      {"day as number, mouse", kDayNum, Input::Mouse},
      {"upper case, Space", kCapital, Input::Space},
      {"year as number, Space", kYearNum, Input::Space},
      {"insert date, mouse", kInsert, Input::Mouse},
      {"month as number, accessible toggle", kMonthNum, Input::AccessibleToggle},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QtHarness qt;
    const auto reference = Reference();
    const std::string before = qt.Result();
    QCheckBox* box = qt.Box(row.box);
    switch (row.input) {
      case Input::Mouse:
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
        break;
      case Input::Space:
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        break;
      case Input::AccessibleToggle:
        AccessibleToggle(box);
        break;
    }
    reference->Toggle(row.box);
    EXPECT_TRUE(box->isChecked());
    EXPECT_NE(qt.Result(), before);
    EXPECT_EQ(qt.Result(), reference->view.result);
  }
}

TEST(QtMainViewTest, TypingConvertsOnlyOnEnter) {
  QtHarness qt;
  const auto reference = Reference();
  QLineEdit* edit = qt.Get<QLineEdit>(kIdEditInput);
  edit->setFocus();
  edit->selectAll();
  const std::string before = qt.Result();
  QTest::keyClicks(edit, QStringLiteral("7.11.1917"));
  EXPECT_EQ(qt.Input(), "7.11.1917");
  EXPECT_EQ(qt.Result(), before);
  QTest::keyClick(edit, Qt::Key_Return);
  reference->TypeAndEnter("7.11.1917");
  EXPECT_EQ(qt.Result(), reference->view.result);
  EXPECT_NE(qt.Result(), before);

  // The keypad's Enter too, and the button.
  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("1.1.2000"));
  QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
  reference->TypeAndEnter("1.1.2000");
  EXPECT_EQ(qt.Result(), reference->view.result);
}

TEST(QtMainViewTest, InvalidTextReportsThroughTheMessageBox) {
  QtHarness qt;
  const auto reference = Reference();
  QLineEdit* edit = qt.Get<QLineEdit>(kIdEditInput);
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("abc"));
  QTest::keyClick(edit, Qt::Key_Return);
  reference->TypeAndEnter("abc");
  EXPECT_FALSE(qt.messages.empty());
  EXPECT_EQ(qt.messages, reference->view.messages);
}

// At most 16 typed characters; a longer text put in by the program stays whole.
TEST(QtMainViewTest, TypingIsLimitedButTheProgramsTextIsNot) {
  QtHarness qt;
  QLineEdit* edit = qt.Get<QLineEdit>(kIdEditInput);
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("12345678901234567890"));
  EXPECT_EQ(qt.Input(), "1234567890123456");

  qt.clipboard.text = "12.05.2021 года, вторник";
  qt.window.HotKeyPressed(HotKey::ConvertClipboard);
  EXPECT_EQ(qt.Input(), "12.05.2021 года, вторник");
  edit->setFocus();
  edit->end(false);
  QTest::keyClicks(edit, QStringLiteral("x"));
  EXPECT_EQ(qt.Input(), "12.05.2021 года, вторник");
}

TEST(QtMainViewTest, PickingFromAListConverts) {
  QtHarness qt;
  const auto reference = Reference();
  QComboBox* day = qt.Get<QComboBox>(kIdCmbDay);
  day->setFocus();
  QTest::keyClick(day, Qt::Key_Down);  // picks the next day, as on Windows
  reference->PickDay(6);
  EXPECT_EQ(qt.Input(), "6.4.2022");
  EXPECT_EQ(qt.Result(), reference->view.result);

  QComboBox* year = qt.Get<QComboBox>(kIdCmbYear);
  year->setFocus();
  QTest::keyClick(year, Qt::Key_Up);
  reference->PickYear(2021);
  EXPECT_EQ(qt.Input(), "6.4.2021");
  EXPECT_EQ(qt.Result(), reference->view.result);
}

TEST(QtMainViewTest, EndingRadioConvertsOnlyOnChange) {
  QtHarness qt;
  const auto reference = Reference();
  QRadioButton* genitive = qt.Get<QRadioButton>(kIdRbEndingGenitive);
  QTest::mouseClick(genitive, Qt::LeftButton, Qt::NoModifier, QPoint(8, genitive->height() / 2));
  reference->PickEnding(1);
  EXPECT_TRUE(genitive->isChecked());
  EXPECT_EQ(qt.window.state().ending, Ending::Genitive);
  EXPECT_EQ(qt.Result(), reference->view.result);
  const int writes = qt.clipboard.writeCount;
  QTest::mouseClick(genitive, Qt::LeftButton, Qt::NoModifier, QPoint(8, genitive->height() / 2));
  EXPECT_EQ(qt.clipboard.writeCount, writes);
  // Back to "- ое" the way a screen reader picks it.
  AccessibleToggle(qt.Get<QRadioButton>(kIdRbEndingNeuter));
  reference->PickEnding(0);
  EXPECT_EQ(qt.window.state().ending, Ending::Neuter);
  EXPECT_EQ(qt.Result(), reference->view.result);
}

TEST(QtMainViewTest, DoubleClickSelectsTheWholeResult) {
  QtHarness qt;
  auto* memo = qt.Get<QPlainTextEdit>(kIdMemoText);
  QTest::mouseDClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(memo->textCursor().selectedText().toStdString(), qt.Result());
}

TEST(QtMainViewTest, DarkThemeGreysWindowAndFieldsNotTheButton) {
  QtHarness qt;
  QCheckBox* dark = qt.Box(kDark);
  const QColor grey(128, 128, 128);
  const QColor buttonFace =
      qt.Get<QPushButton>(kIdButtonConvert)->palette().color(QPalette::Button);
  QTest::mouseClick(dark, Qt::LeftButton, Qt::NoModifier, QPoint(8, dark->height() / 2));
  EXPECT_EQ(qt.view.palette().color(QPalette::Window), grey);
  EXPECT_EQ(qt.Box(kCapital)->palette().color(QPalette::Window), grey);
  for (const int id : {kIdCmbDay, kIdCmbMonth, kIdCmbYear, kIdEditInput, kIdMemoText}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(qt.view.Control(id)->palette().color(QPalette::Base), grey);
  }
  EXPECT_EQ(qt.Get<QPushButton>(kIdButtonConvert)->palette().color(QPalette::Button), buttonFace);

  QTest::mouseClick(dark, Qt::LeftButton, Qt::NoModifier, QPoint(8, dark->height() / 2));
  EXPECT_NE(qt.view.palette().color(QPalette::Window), grey);
  EXPECT_NE(qt.view.Control(kIdEditInput)->palette().color(QPalette::Base), grey);
}

TEST(QtMainViewTest, StayOnTopKeepsTheWindowShownWhereItWas) {
  QtHarness qt;
  QCheckBox* top = qt.Box(kStayTop);
  QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, QPoint(8, top->height() / 2));
  EXPECT_TRUE(qt.view.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(qt.view.isVisible());
  EXPECT_FALSE(qt.view.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  top = qt.Box(kStayTop);
  QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, QPoint(8, top->height() / 2));
  EXPECT_FALSE(qt.view.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(qt.view.isVisible());
}

TEST(QtMainViewTest, ClosingSavesTheSettings) {
  QtHarness qt;
  QCheckBox* capital = qt.Box(kCapital);
  QTest::mouseClick(capital, Qt::LeftButton, Qt::NoModifier, QPoint(8, capital->height() / 2));
  qt.view.close();
  ASSERT_TRUE(qt.storage.file.has_value());
  EXPECT_NE(qt.storage.file->find("capital=1"), std::string::npos) << *qt.storage.file;
  EXPECT_EQ(qt.storage.writeCount, 1);
  QCoreApplication::removePostedEvents(qApp);  // the quit it asked for
}

// The user's move reaches the logic, whose delayed save writes the place;
// starting the program (its own MoveTo, the showing) writes nothing, and
// neither does a move while the window is hidden in the notification area.
TEST(QtMainViewTest, MovingTheWindowSavesItsPlaceStartingDoesNot) {
  QtHarness qt;
  QTest::qWait(1500);  // past the settling and the save delay
  EXPECT_FALSE(qt.storage.file.has_value()) << *qt.storage.file;

  const QPoint moved = qt.view.pos() + QPoint(40, 30);
  qt.view.move(moved);  // as the window manager does for the user's drag
  ASSERT_TRUE(QTest::qWaitFor([&] { return qt.storage.file.has_value(); }, 3000))
      << "the move was not saved";
  EXPECT_NE(qt.storage.file->find("xPos=" + std::to_string(moved.x()) +
                                  "\r\nyPos=" + std::to_string(moved.y())),
            std::string::npos)
      << *qt.storage.file;
  EXPECT_EQ(qt.storage.writeCount, 1);

  qt.view.hide();
  qt.view.move(moved + QPoint(40, 30));
  QTest::qWait(1500);
  EXPECT_EQ(qt.storage.writeCount, 1);
}

// A termination signal: the logic saves, the window ends the loop; the
// closing that may follow (Qt 6 closes the windows as it quits) neither
// saves again nor shows anything, also when the disk now refuses.
TEST(QtMainViewTest, EndingQuietlyAfterTheSessionsSaveShowsNothing) {
  QtHarness qt;
  QCheckBox* capital = qt.Box(kCapital);
  QTest::mouseClick(capital, Qt::LeftButton, Qt::NoModifier, QPoint(8, capital->height() / 2));
  qt.window.SessionEnding();
  ASSERT_TRUE(qt.storage.file.has_value());
  EXPECT_NE(qt.storage.file->find("capital=1"), std::string::npos) << *qt.storage.file;
  qt.view.EndQuietly();
  qt.storage.refuseWrites = true;
  qt.view.close();
  QTest::qWait(1500);  // the save delay the click started is over
  EXPECT_EQ(qt.storage.writeCount, 1);
  EXPECT_TRUE(qt.messages.empty()) << qt.messages.front();
  QCoreApplication::removePostedEvents(qApp);
}

using testing::ScopedEnv;

// A session whose hot keys cannot work (no X server, no Wayland): the window
// starts and activates without "already in use" lines; the program shows the
// one explanation instead.
TEST(LinuxSessionTest, HotKeysThatCannotWorkGiveNoInUseLinesButOneExplanation) {
  const ScopedEnv display("DISPLAY", nullptr);
  const ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  std::vector<std::string> messages;
  {
    NotingView view(messages);
    FakeServices fakes;
    LinuxSession session([](const std::string&) {});
    EXPECT_EQ(session.kind(), SessionKind::X11);
    MainWindow window{view,
                      {fakes.clock, fakes.clipboard, fakes.storage, fakes.autoStart,
                       session.hotKeys(), fakes.capture, fakes.foreground}};
    view.SetLogic(window);
    view.Create();
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    window.FormActivate();
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(session.hotKeysWarning(),
              "Горячие клавиши не работают: нет связи с X-сервером. Всё остальное в "
              "программе работает.");
  }
  QCoreApplication::removePostedEvents(qApp);
}

// What a session lets the selection do: keystrokes for the user only outside
// Wayland, the window brought forward only where nothing reads the
// selections unfocused.
TEST(LinuxSelectionTest, SaysWhatTheSessionAllows) {
  const struct Row {
    const char* name;
    bool wayland;
    bool pasteUnavailable;
    bool focusNeeded;
  } kRows[] = {
      {"X11", false, false, false},
      {"Wayland without data control", true, true, true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    QtClipboard clipboard(nullptr, false);
    LinuxSelection selection(clipboard, row.wayland);
    EXPECT_EQ(!selection.PasteUnavailable().empty(), row.pasteUnavailable);
    EXPECT_EQ(!selection.FocusNeeded().empty(), row.focusNeeded);
  }
}

// F10 reads the selection itself and leaves CLIPBOARD alone; a session
// without one (Qt's offscreen platform) gives nothing, not the clipboard.
TEST(LinuxSelectionTest, CaptureGivesTheSelectionNeverTheClipboard) {
  QtClipboard clipboard(nullptr, false);
  LinuxSelection selection(clipboard, false);
  clipboard.WriteText("13.04.1999");
  if (QGuiApplication::clipboard()->supportsSelection()) {
    QGuiApplication::clipboard()->setText(QStringLiteral("01.01.2001"), QClipboard::Selection);
    EXPECT_EQ(selection.Capture(), "01.01.2001");
  } else {
    EXPECT_EQ(selection.Capture(), std::nullopt);
  }
  EXPECT_EQ(clipboard.ReadText(), "13.04.1999");
}

}  // namespace
}  // namespace tesmira

int main(int argc, char** argv) {
  // No display is needed: the widgets live on Qt's offscreen platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
