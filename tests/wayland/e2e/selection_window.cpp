// A window of another program with a date selected in it, for the Wayland
// tests: a focused Qt text field that owns the primary selection, as when
// the user selects the date with the mouse. It sets the selection once it
// has the focus (a compositor takes a selection only from the focused
// client) and then says "selected" on standard output.
//
//   tesmira_selection_window 13.04.1999
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString text = argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("13.04.1999");
  QLineEdit field(text);
  field.setWindowTitle(QStringLiteral("selection window"));
  field.resize(300, 40);
  bool said = false;
  QObject::connect(&app, &QGuiApplication::focusWindowChanged, &field, [&](QWindow* window) {
    if (window == nullptr || said) return;
    said = true;
    field.selectAll();
    QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    std::puts("selected");
    std::fflush(stdout);
  });
  field.show();
  return QApplication::exec();
}
