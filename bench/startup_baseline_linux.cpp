// A bare Qt window with the main window's controls and nothing else: no
// logic, no settings, no tray, no single-instance check. The start-up
// measurement compares the program with it; it ends once shown, as the
// program's start probe does.
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <map>

#include "shell/qt_text.h"
#include "window/controls.h"

namespace {

QWidget* Make(const tesmira::ControlInfo& info, QWidget* parent) {
  using tesmira::ControlKind;
  const QString caption = tesmira::QtText(info.caption);
  switch (info.kind) {
    case ControlKind::GroupBox:
    case ControlKind::RadioGroup:
      return new QGroupBox(caption, parent);
    case ControlKind::RadioButton:
      return new QRadioButton(caption, parent);
    case ControlKind::Label:
      return new QLabel(caption, parent);
    case ControlKind::DropDownList: {
      auto* combo = new QComboBox(parent);
      for (std::string_view item : info.items) combo->addItem(tesmira::QtText(item));
      return combo;
    }
    case ControlKind::Edit:
      return new QLineEdit(parent);
    case ControlKind::Memo:
      return new QPlainTextEdit(parent);
    case ControlKind::CheckBox:
      return new QCheckBox(caption, parent);
    case ControlKind::PushButton:
      return new QPushButton(caption, parent);
  }
  return new QWidget(parent);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(tesmira::QtText(tesmira::kMainWindowInfo.caption));
  std::map<int, QWidget*> widgets;
  for (const tesmira::ControlInfo& info : tesmira::kControls) {
    const auto parent = widgets.find(info.parent);
    QWidget* widget = Make(info, parent != widgets.end() ? parent->second : &window);
    const double scale = 1.25;  // about what the program computes for the desktop font
    widget->setGeometry(
        static_cast<int>(info.place.x * scale), static_cast<int>(info.place.y * scale),
        static_cast<int>(info.place.width * scale), static_cast<int>(info.place.height * scale));
    widget->setVisible(info.visible);
    widgets[info.id] = widget;
  }
  // Parents come before their children in the table.
  window.setFixedSize(504, 336);
  window.show();
  QTimer::singleShot(0, &app, &QCoreApplication::quit);
  return QApplication::exec();
}
