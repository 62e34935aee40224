#include "app/linux/linux_services.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDate>
#include <QtCore/QEventLoop>
#include <QtCore/QString>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <utility>

#include "app/linux/qt_text.h"

namespace tesmira {

namespace {

// A hot key arrives over a connection of its own. Another program that took
// the clipboard just before the key was pressed has told Qt's connection so
// first, but Qt may not have read that yet: it would then answer with its own
// old text. Handling what has arrived (no input) brings Qt up to date.
void TakeNewsOfTheSelections() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

CalendarDate QtClock::Today() const {
  const QDate today = QDate::currentDate();
  return {today.day(), today.month(), today.year()};
}

std::string QtClipboard::ReadText() {
  if (nextRead_) {
    std::string text = std::move(*nextRead_);
    nextRead_.reset();
    return text;
  }
  TakeNewsOfTheSelections();
  return QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdString();
}

void QtClipboard::WriteText(std::string_view text) {
  nextRead_.reset();
  QGuiApplication::clipboard()->setText(QtText(text), QClipboard::Clipboard);
}

bool LinuxSelection::Capture() {
  TakeNewsOfTheSelections();
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard->supportsSelection()) return false;
  const QString text = clipboard->text(QClipboard::Selection);
  if (text.isEmpty()) return false;
  clipboard_.SetNextRead(text.toStdString());
  return true;
}

Pasted LinuxSelection::Replace(std::string_view, std::string_view) { return Pasted::NotSent; }

}  // namespace tesmira
