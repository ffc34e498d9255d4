#include "ui/desktop_shell.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "ui/qt_text.h"

namespace quorbel {

namespace {

void OpenWithDesktop(const std::string& file, const std::string& workingFolder) {
    QProcess::startDetached(QStringLiteral("xdg-open"), {ToQt(file)}, ToQt(workingFolder));
}

void ShowInFileManager(const std::string& file) {
    const QString path = ToQt(file);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            return;
        }
    }
    QProcess::startDetached(QStringLiteral("xdg-open"), {QFileInfo(path).absolutePath()});
}

}  // namespace

DesktopShell SystemDesktopShell() { return {OpenWithDesktop, ShowInFileManager}; }

}  // namespace quorbel
