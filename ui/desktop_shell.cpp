// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/desktop_shell.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

#include "platform/paths.h"
#include "ui/qt_text.h"
#include "ui/subtitle_player.h"

namespace quorbel {

namespace {

// xdg-open's own exit codes: no tool to open with (3), the opening failed (4).
constexpr int kNoTool = 3;
constexpr int kActionFailed = 4;

// Told without blocking: the click that asked has long returned. What is missing is named: xdg-open itself, or a
// program for this kind of file (a file manager for a folder); a folder that the file manager could not open is not
// a missing program.
void ReportNothingToOpenWith(const QString& target, const QString& what, bool openingFailed, bool noXdgOpen) {
    const bool folder = what == QStringLiteral("文件夹");
    const QString missing = noXdgOpen ? QStringLiteral("请安装 xdg-utils（提供 xdg-open）。")
                            : folder  ? QStringLiteral(
                                            "xdg-open 没有找到文件管理器：请安装一个文件管理器（例如 "
                                             "pcmanfm、thunar 或 nautilus）。")
                                     : QStringLiteral(
                                           "xdg-open 没有找到能打开它的程序：请安装一个视频播放器（例如 mpv "
                                           "或 VLC）。");
    const QString text = folder && openingFailed && !noXdgOpen
                             ? QStringLiteral("无法打开文件夹：\n%1\n\n请确认文件夹存在并且可以访问。").arg(target)
                             : QStringLiteral("没有可以打开%1的程序：\n%2\n\n%3").arg(what, target, missing);
    auto* box = new QMessageBox(QMessageBox::Information, ToQt(ApplicationName()), text, QMessageBox::Ok,
                                QApplication::activeWindow());
    box->setObjectName(QStringLiteral("nothingToOpenWithBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Starts xdg-open on the target with an argument vector, never through a shell, and says so when nothing can open
// it. Its output goes where the program's goes, as a detached start's would.
void OpenWithXdgOpen(const QString& target, const QString& workingFolder, const QString& what) {
    auto* process = new QProcess(qApp);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setWorkingDirectory(workingFolder);
    QObject::connect(process, &QProcess::errorOccurred, process, [process, target, what](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            ReportNothingToOpenWith(target, what, false, true);
            process->deleteLater();
        }
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, target, what](int code, QProcess::ExitStatus status) {
                         if (status == QProcess::NormalExit && (code == kNoTool || code == kActionFailed)) {
                             ReportNothingToOpenWith(target, what, code == kActionFailed, false);
                         }
                         process->deleteLater();
                     });
    process->start(QStringLiteral("xdg-open"), {target});
    process->closeWriteChannel();
}

void OpenWithDesktop(const std::string& file, const std::string& workingFolder) {
    OpenWithXdgOpen(ToQt(file), ToQt(workingFolder), QStringLiteral("视频"));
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
    const QString folder = QFileInfo(path).absolutePath();
    OpenWithXdgOpen(folder, folder, QStringLiteral("文件夹"));
}

void OpenFolderWithDesktop(const std::string& folder) {
    OpenWithXdgOpen(ToQt(folder), ToQt(folder), QStringLiteral("文件夹"));
}

}  // namespace

DesktopShell SystemDesktopShell() {
    return {OpenWithDesktop, ShowInFileManager, OpenFolderWithDesktop,
            [](const std::string& video, const std::string& subtitle, const std::string& workingFolder) {
                PlayWithSubtitles(video, subtitle, workingFolder, OpenWithDesktop);
            }};
}

}  // namespace quorbel
