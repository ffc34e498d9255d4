// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The core's narrow text is UTF-8; Qt's is QString.
#include <QString>
#include <string>

namespace quorbel {

inline QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}
inline std::string FromQt(const QString& text) {
    return text.toStdString();
}

}  // namespace quorbel
