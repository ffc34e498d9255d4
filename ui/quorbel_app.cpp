// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/quorbel_app.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "app/earlier_program_files.h"
#include "net/http_transfer.h"
#include "platform/paths.h"
#include "platform/program_files_lock.h"
#include "platform/work_folder.h"
#include "ui/qt_text.h"
#include "ui/quorbel_dlg.h"

namespace quorbel {

CQuorbelApp::Environment CQuorbelApp::SystemEnvironment() {
    Environment environment;
    environment.folders = {ProgramFolder(), StateFolder()};
    environment.earlierFolder = EarlierProgramFolder();
    environment.checkSite = true;
    environment.applicationName = ApplicationName();
    environment.showMessage = [](const QString& text, const QString& caption) {
        QMessageBox::information(nullptr, caption, text);
    };
    // Not modal: boxes that workers show without owner must stay usable while the window is open.
    environment.runWindow = [](CQuorbelDlg& window) {
        QObject::connect(&window, &QDialog::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        window.show();
        QApplication::exec();
        // No worker outlives the window it reports to, and none writes into the working folder once it goes.
        window.EndWorkers();
        std::fflush(stdout);
        RemoveOwnWorkFolders();
    };
    return environment;
}

int CQuorbelApp::InitInstance() {
    if (!InitialiseTransfers()) {
        environment_.showMessage(QStringLiteral("Windows 套接字初始化失败。"), ToQt(environment_.applicationName));
        return 1;
    }
    // Beside the state it guards, so that two logins of one user (whose runtime folders differ) exclude each other too.
    ProgramFilesLock lock(environment_.folders.state);
    if (!lock.TakeWindowLock()) {
        environment_.showMessage(QStringLiteral("此程序正在运行。"), ToQt(environment_.applicationName));
        return 1;
    }
    // Working files of an earlier run that was killed; a second copy's are in use and stay.
    RemoveAbandonedWorkFolders();
    // After the lock: a second copy must not move the files the first one uses.
    MoveEarlierProgramFiles(environment_.earlierFolder, environment_.folders.settings, environment_.folders.state);
    CQuorbelDlg window(environment_.folders);
    if (environment_.checkSite) {
        window.CheckSiteAnswers();
    }
    window.AddAddresses(environment_.addresses);
    environment_.runWindow(window);
    return 0;
}

}  // namespace quorbel
