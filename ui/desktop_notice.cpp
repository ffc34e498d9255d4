// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/desktop_notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "platform/paths.h"
#include "ui/qt_text.h"

namespace quorbel {

void ShowDesktopNotice(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    // The icon and the entry are the menu entry's, by their installed name.
    const QString entry = QStringLiteral("org.quorbel.quorbel");
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << ToQt(ApplicationName()) << 0u << entry << summary << body << QStringList()
         << QVariantMap{{QStringLiteral("desktop-entry"), entry}} << -1;
    // No reply is awaited: without a service the bus answers with an error that nobody needs to see.
    bus.send(call);
}

QString QueueEndedSummary() {
    return QStringLiteral("下载队列已结束");
}

QString QueueEndedBody(int finished, int failed) {
    return QStringLiteral("完成 %1 个，出错 %2 个").arg(finished).arg(failed);
}

}  // namespace quorbel
