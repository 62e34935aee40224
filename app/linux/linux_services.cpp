#include "app/linux/linux_services.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <utility>

#include "app/linux/qt_text.h"

namespace tesmira {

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
  return QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdString();
}

void QtClipboard::WriteText(std::string_view text) {
  nextRead_.reset();
  QGuiApplication::clipboard()->setText(QtText(text), QClipboard::Clipboard);
}

bool LinuxSelectionCapture::CaptureSelection() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard->supportsSelection()) return false;
  const QString text = clipboard->text(QClipboard::Selection);
  if (text.isEmpty()) return false;
  clipboard_.SetNextRead(text.toStdString());
  return true;
}

}  // namespace tesmira
