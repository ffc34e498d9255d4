// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the main window with tasks in all three lists, the settings and join dialogs and a question into PNG files, for
// a look at the texts and the layout: ui_screenshots OUTPUT_FOLDER [FONT_POINTS] (the UI font's size, as a desktop
// setting would give it).
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "ui/config_dialog.h"
#include "ui/control_ids.h"
#include "ui/flv_sub_join_dialog.h"
#include "ui/layout_dialog.h"
#include "ui/message_box_caption.h"
#include "ui/qt_translation.h"
#include "ui/quorbel_dlg.h"

using namespace quorbel;

// Builds a main window over an empty temporary program folder and fills its running, finished and
// failed lists, log, status, progress and byte count directly. It then shows the window and starts
// the event loop. A single-shot timer 1.5 s later does all the drawing in one pass: it switches
// tabs, resizes the window, and shows each dialog in turn, processing events before every grab so
// that the change is painted. It then quits, which ends exec and returns its code from main.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    InstallQtChineseTranslation(application);
    KeepMessageBoxCaptionsWhole(application);
    // With no output folder it exits with status 2 and draws nothing.
    if (argc < 2) {
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // The second argument is read as a number, so "13.5" gives 13.5 points; it is set before any
    // window exists, so every widget built afterwards takes it.
    if (argc > 2) {
        QFont font = QApplication::font();
        font.setPointSizeF(QString::fromLocal8Bit(argv[2]).toDouble());
        QApplication::setFont(font);
    }
    // The temporary folder is removed when main returns, after the window that uses it is gone.
    QTemporaryDir folder;
    CQuorbelDlg window(folder.path().toStdString());
    // The lists are filled under the lock that guards them; runnerBusy is set under the same lock.
    window.State().tasks.WithLock([](TaskListsData& data) {
        for (int i = 0; i < 4; ++i) {
            TaskRecord task;
            task.pageUrl = "http://127.0.0.1:8790/v/av100" + std::to_string(i) + "/";
            task.saveName = "【弹幕】新年快乐 第" + std::to_string(i + 1) + "集";
            task.saveFolder = "/home/user/视频";
            // Only the first running copy gets a start time, so the running list shows one started
            // row and three unstarted ones.
            task.startTime = i == 0 ? "26-12-16 08:30:00" : "";
            data.runningTasks.push_back(task);
            // The same record then gets times for the finished and failed lists; with i from 0 to
            // 3, task 0 runs 07:10:00 to 07:20:05.
            task.startTime = "26-12-16 07:1" + std::to_string(i) + ":00";
            task.endTime = "26-12-16 07:2" + std::to_string(i) + ":05";
            data.finishedTasks.push_back(task);
            data.failedTasks.push_back(task);
        }
        data.runnerBusy = true;
    });
    // The data was changed behind the views, so each view is refreshed by hand.
    for (TaskView view : {TaskView::Running, TaskView::Finished, TaskView::Failed}) {
        window.RefreshTaskView(view);
    }
    window.State().reporting.AppendLog("开始下载 http://127.0.0.1:8790/v/av1000/\r\n正在下载字幕...\r\n");
    window.SetStatusText("正在下载视频 1/2");
    window.SetProgress(40);
    // 3 × 1048576 + 5000 = 3150728 bytes received.
    window.State().reporting.AddReceivedBytes(3 * 1024 * 1024 + 5000);
    window.StartSpeedTimer();
    window.show();

    // The widget is rendered on its own, without a window frame, and PNG is chosen from the file
    // name's extension.
    auto grab = [&out](QWidget& widget, const char* name) {
        widget.grab().save(out.filePath(QString::fromLatin1(name)));
    };
    // The delay gives the shown window time to be laid out before the first grab.
    QTimer::singleShot(1500, [&] {
        grab(window, "main_running.png");
        window.findChild<QTabWidget*>(ControlName(ControlId::TabControl))->setCurrentIndex(1);
        QApplication::processEvents();
        grab(window, "main_finished.png");
        window.findChild<QTabWidget*>(ControlName(ControlId::TabControl))->setCurrentIndex(2);
        // Enlarged to 1000×700, so the failed list is drawn at a bigger size.
        window.resize(1000, 700);
        QApplication::processEvents();
        grab(window, "main_failed_large.png");

        // Dialogs are shown rather than executed, so no nested modal loop stops the sequence; each
        // one is destroyed when the lambda ends.
        CConfigDialog config(window.State(), &window);
        config.show();
        QApplication::processEvents();
        grab(config, "settings.png");

        // The layout dialog over the comment file named by QUORBEL_SCREENSHOT_COMMENTS, at 60 s, readable.
        CLayoutDialog layoutDialog(window.State(), &config);
        LayoutOptions readable;
        readable.readable = true;
        layoutDialog.FillControls(readable);
        layoutDialog.findChild<QLineEdit*>(QStringLiteral("previewFile"))
            ->setText(QString::fromLocal8Bit(qgetenv("QUORBEL_SCREENSHOT_COMMENTS")));
        layoutDialog.findChild<QDoubleSpinBox*>(QStringLiteral("previewSecond"))->setValue(60);
        layoutDialog.RefreshPreview();
        layoutDialog.show();
        QApplication::processEvents();
        grab(layoutDialog, "layout.png");

        // The files are set directly, and RefillJoinList puts them into the dialog's list.
        CFLVSubJoinDialog join(window.State(), &window);
        join.joinFiles = {"/home/user/视频/第一集.flv", "/home/user/视频/第二集.flv"};
        join.RefillJoinList();
        join.show();
        QApplication::processEvents();
        grab(join, "join.png");

        QMessageBox question(QMessageBox::NoIcon, QStringLiteral("一定要选是，否则保存不了视频字幕我可不负责哦~"),
                             QStringLiteral("/home/user/视频 路径不存在，将要创建 "),
                             QMessageBox::Yes | QMessageBox::No, &window);
        question.show();
        QApplication::processEvents();
        grab(question, "message.png");
        // Ends exec, so main returns.
        QApplication::quit();
    });
    return QApplication::exec();
}
