// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dropped_addresses.h"

#include <QUrl>

#include "ui/qt_text.h"

namespace quorbel {

std::vector<std::string> DroppedAddresses(const QMimeData& data) {
    QStringList candidates;
    // Links take precedence: when the drop holds both links and text, the text is not looked at.
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls()) {
            candidates << url.toString();
        }
    } else if (data.hasText()) {
        candidates = data.text().split(QLatin1Char('\n'));
    }
    std::vector<std::string> addresses;
    for (const QString& candidate : candidates) {
        // Trimming also strips the carriage return that CRLF text leaves at each line end.
        const QString address = candidate.trimmed();
        // The match is anywhere in the line, so a line with words before the address is kept
        // whole.
        if (address.contains(QLatin1String("http://"))) {
            addresses.push_back(FromQt(address));
        }
    }
    return addresses;
}

}  // namespace quorbel
