// UTF-8 text of the window logic as a QString, for Qt 5 (int sizes) and
// Qt 6 (qsizetype sizes) alike.
#pragma once

#include <QtCore/QString>
#include <string_view>

namespace tesmira {

inline QString QtText(std::string_view text) {
  using Size = decltype(QString().size());
  return QString::fromUtf8(text.data(), static_cast<Size>(text.size()));
}

}  // namespace tesmira
