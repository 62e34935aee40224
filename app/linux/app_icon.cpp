/*
 * Fills one QIcon from the first source that gives anything, so the later, costlier sources are
 * tried only while the icon is still null. The last one needs neither resource nor theme, but its
 * QPixmaps need a running QGuiApplication.
 */
#include "app/linux/app_icon.h"

#include <QtCore/QFile>
#include <QtGui/QColor>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>

namespace tesmira {

namespace {

constexpr int kSizes[] = {16, 20, 24, 32, 48, 256};

// White page, red band, two rings: the leaf of make-icon.py in plain shapes.
QPixmap DrawLeaf(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Shapes below are in a 100-unit square: at size 32, the 4-unit outline comes out 1.28 pixels
  // wide.
  painter.scale(size / 100.0, size / 100.0);
  const QRectF page(10, 13, 80, 80);
  painter.setPen(QPen(QColor(70, 70, 76), 4));
  painter.setBrush(QColor(250, 250, 247));
  painter.drawRoundedRect(page, 9, 9);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(206, 43, 40));
  // The outline's pen reaches 2 units inside the page, so the band starts at 10 + 2 = 12 and ends
  // at 88.
  painter.drawRect(QRectF(12, 15, 76, 22));
  painter.setPen(QPen(QColor(60, 60, 66), 5, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(32, 6), QPointF(32, 22));
  painter.drawLine(QPointF(68, 6), QPointF(68, 22));
  return pixmap;
}

}  // namespace

QIcon AppIcon() {
  QIcon icon;
  for (const int size : kSizes) {
    const QString name = QStringLiteral(":/tesmira/tesmira-%1.png").arg(size);
    // Missing sizes are skipped, so the icon stays null if none is embedded.
    if (QFile::exists(name)) icon.addFile(name, QSize(size, size));
  }
  if (!icon.isNull()) return icon;
  icon = QIcon::fromTheme(QStringLiteral("tesmira"));
  if (!icon.isNull()) return icon;
  for (const int size : kSizes) icon.addPixmap(DrawLeaf(size));
  return icon;
}

}  // namespace tesmira
