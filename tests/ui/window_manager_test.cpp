// SPDX-License-Identifier: GPL-3.0-or-later
// On an X server with a window manager (with_window_manager.sh): clicks and keys go through the window system, so a
// window that a modal dialog blocks takes none of them, as on a desktop; where the title bar goes is the window
// manager's. The file dialog of a dialog takes the user's choice, Esc closes dialogs only, a failed task says why and
// downloads again from its menu, a cancel that comes too late says so, the layout's preview plays on the screen with
// its buttons, and the whole window, frame included, is on the screen at every scale factor.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <functional>

#include "app/intake.h"
#include "app/task_runner.h"
#include "build_config.h"
#include "demo/http_server.h"
#include "find_widget.h"
#include "platform/paths.h"
#include "tools/update_subtitles.h"
#include "ui/control_ids.h"
#include "ui/desktop_shell.h"
#include "ui/dialog_button.h"
#include "ui/flv_sub_join_dialog.h"
#include "ui/task_pages.h"
#include "window_fixture.h"

using namespace quorbel;
using namespace quorbel::testing;

namespace {

// A click as the window system delivers it: dropped when a modal dialog blocks the widget's window.
void SystemClick(QWidget* widget) {
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, widget->rect().center()));
}

// Typing into the window's focused control, through the window system.
void SystemType(QWidget* window, const QString& text) {
    for (const QChar c : text) {
        QTest::keyClick(window->windowHandle(), c.toLatin1());
    }
}

// Runs the answer once `find` sees its window, while the code under test waits in a dialog's event loop.
void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> answer) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, find, answer] {
        QWidget* shown = find();
        if (shown == nullptr || !shown->isVisible()) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        answer(shown);
    });
    poll->start(20);
}

QWidget* ModalDialog() {
    return QApplication::activeModalWidget();
}

QWidget* TopLevelNamed(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// A dialog a failed check leaves open would keep its caller waiting for ever.
auto CloseIfOpen(QWidget* dialog) {
    return qScopeGuard([guarded = QPointer<QWidget>(dialog)] {
        if (guarded && guarded->isVisible()) {
            if (auto* open = qobject_cast<QDialog*>(guarded.data())) {
                open->reject();
            }
        }
    });
}

// Opens the row's context menu, as a right click does, and clicks the menu's entry of that name through the window
// system. (A synthetic right press opens the menu but leaves its button down while the entry runs, so that a box the
// entry opens takes no click.)
void SystemMenuEntry(TaskPage& page, int row, const char* actionName) {
    WhenShown([] { return QApplication::activePopupWidget(); },
              [actionName](QWidget* popup) {
                  auto* menu = qobject_cast<QMenu*>(popup);
                  QAction* action = menu->findChild<QAction*>(QString::fromLatin1(actionName));
                  if (action == nullptr) {
                      menu->close();
                      QFAIL(actionName);
                  }
                  QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(action).center());
              });
    QTableView& list = page.List();
    emit list.customContextMenuRequested(list.visualRect(list.model()->index(row, 1)).center());
}

// What is on the screen where the widget is.
QImage OnScreen(QWidget* widget) {
    const QRect area(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return widget->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

}  // namespace

class WindowManagerTest : public QObject {
    Q_OBJECT
  private slots:
    void joinAddsVideosThroughItsFileDialog();
    void escapeClosesDialogsButNotTheWindow();
    void failedTaskSaysWhyAndDownloadsAgain();
    void lateCancelSaysTheTaskHadFinished();
    void layoutPreviewPlaysOnTheScreen();
    void wholeWindowIsOnTheScreen();
    void everyDialogIsOnTheScreen();
    void addressBoxFollowsTheServer();
    void playAfterAnUpdateTakesTheNewestSubtitles();
    void anErrorPageIsToldInTheLog();
    void failedDownloadAgainKeepsTheFinishedEntry();
};

void WindowManagerTest::joinAddsVideosThroughItsFileDialog() {
    WindowFixture fixture;
    const QDir folder(fixture.folder.path());
    for (const char* name : {"one.flv", "two.flv"}) {
        QFile video(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(video.open(QIODevice::WriteOnly));
    }
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder.path());  // where the join's file dialog opens
    const auto back = qScopeGuard([&before] { QDir::setCurrent(before); });
    CQuorbelDlg& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QStringList rows;
    WhenShown(ModalDialog, [&](QWidget* join) {
        const auto closeJoin = CloseIfOpen(join);
        QVERIFY(qobject_cast<CFLVSubJoinDialog*>(join) != nullptr);
        WhenShown([] { return TopLevelNamed(QStringLiteral("openFilesDialog")); },
                  [&](QWidget* chooser) {
                      const auto closeChooser = CloseIfOpen(chooser);
                      QCOMPARE(chooser->parentWidget(), join);
                      QCOMPARE(static_cast<QFileDialog*>(chooser)->nameFilters(),
                               (QStringList{QStringLiteral("FLV 文件 (*.flv)"), QStringLiteral("所有文件 (*)")}));
                      QTRY_VERIFY(chooser->isActiveWindow());
                      SystemType(chooser, QStringLiteral("\"one.flv\" \"two.flv\""));
                      QTest::keyClick(chooser->windowHandle(), Qt::Key_Return);
                      QTRY_VERIFY(!chooser->isVisible());
                  });
        SystemClick(Find<QPushButton>(join, ControlName(JoinControl::Add)));
        auto* list = Find<QTreeWidget>(join, ControlName(JoinControl::List));
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            rows << list->topLevelItem(i)->text(0);
        }
        SystemClick(Find<QPushButton>(join, ControlName(DialogButton::Ok)));
    });
    SystemClick(Find<QPushButton>(&window, ControlName(ControlId::JoinButton)));

    const QString one = folder.filePath(QStringLiteral("one.flv"));
    const QString two = folder.filePath(QStringLiteral("two.flv"));
    QCOMPARE(rows, (QStringList{one, two}));
    QCOMPARE(fixture.log->Calls(),
             std::vector<std::string>{"joinVideos " + one.toStdString() + " " + two.toStdString()});
}

void WindowManagerTest::escapeClosesDialogsButNotTheWindow() {
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    QVERIFY(window.isVisible());

    // Each of our dialogs goes with Esc, and the window stays.
    for (const ControlId opener : {ControlId::SettingsButton, ControlId::JoinButton, ControlId::Banner}) {
        bool closed = false;
        WhenShown(ModalDialog, [&](QWidget* dialog) {
            const auto close = CloseIfOpen(dialog);
            QTRY_VERIFY(dialog->isActiveWindow());
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
            QTRY_VERIFY(!dialog->isVisible());
            closed = true;
        });
        SystemClick(window.findChild<QWidget*>(ControlName(opener)));
        QVERIFY2(closed, qPrintable(ControlName(opener)));
        QVERIFY(window.isVisible());
    }

    // The menu's 退出 leaves, as the close box does.
    window.findChild<QAction*>(QStringLiteral("quitAction"))->trigger();
    QTRY_VERIFY(!window.isVisible());
}

void WindowManagerTest::failedTaskSaysWhyAndDownloadsAgain() {
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    Session& state = window.State();
    TaskRecord task = fixture.Task("http://127.0.0.1:8790/v/av9/", "九");
    task.partUrls = {"http://127.0.0.1:8790/s/9.flv"};  // resolved already
    state.tasks.AppendRunning(task);
    TaskSteps steps;
    steps.download = [](const StepContext&, TaskRun&) { return Outcome(OutcomeKind::Network, "服务器拒绝了连接"); };
    RunTaskQueue(state, steps);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.findChild<QTabWidget*>(ControlName(ControlId::TabControl))->setCurrentIndex(2);
    TaskPage& failed = window.Page(TaskView::Failed);
    QTRY_VERIFY(failed.isVisible());
    QCOMPARE(failed.Model().rowCount(), 1);

    // Resting the pointer on the entry tells why it failed.
    QTableView& list = failed.List();
    const QPoint cell = list.visualRect(list.model()->index(0, 1)).center();
    QTest::mouseMove(window.windowHandle(), list.viewport()->mapTo(&window, cell));
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 5000);
    QVERIFY2(QToolTip::text().endsWith(QStringLiteral("失败原因：服务器拒绝了连接")), qPrintable(QToolTip::text()));
    QToolTip::hideText();

    // 重新下载 queues it and starts the runner at once, which is idle.
    SystemMenuEntry(failed, 0, "downloadAgainAction");
    QTRY_COMPARE(failed.Model().rowCount(), 0);
    QCOMPARE(window.Page(TaskView::Running).Model().rowCount(), 1);
    QCOMPARE(fixture.log->Calls(), std::vector<std::string>{"runTaskQueue"});
}

void WindowManagerTest::lateCancelSaysTheTaskHadFinished() {
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    Session& state = window.State();
    const TaskRecord task = fixture.Task("http://127.0.0.1:8790/v/av8/", "八");
    state.tasks.WithLock([&task](TaskListsData& data) {
        data.runningTasks.push_back(task);
        data.runnerBusy = true;
    });
    window.RefreshTaskView(TaskView::Running);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // The task finishes while the question is up.
    WhenShown([] { return TopLevelNamed(QStringLiteral("confirmBox")); },
              [&](QWidget* box) {
                  const auto close = CloseIfOpen(box);
                  state.tasks.FinishRunning(task);
                  state.tasks.SetRunnerBusy(false);
                  QTRY_VERIFY(box->isActiveWindow());
                  SystemClick(static_cast<QMessageBox*>(box)->button(QMessageBox::Yes));
              });
    QString told;
    WhenShown([] { return TopLevelNamed(QStringLiteral("tellBox")); },
              [&](QWidget* box) {
                  const auto close = CloseIfOpen(box);
                  told = static_cast<QMessageBox*>(box)->text();
                  QTRY_VERIFY(box->isActiveWindow());
                  SystemClick(static_cast<QMessageBox*>(box)->button(QMessageBox::Ok));
              });
    SystemMenuEntry(window.Page(TaskView::Running), 0, "cancelTaskAction");
    QTRY_COMPARE(told, QStringLiteral("任务已经完成，不需要取消。"));
    QVERIFY(!state.cancelTask);
}

void WindowManagerTest::layoutPreviewPlaysOnTheScreen() {
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    const QString file = fixture.folder.filePath(QStringLiteral("play.xml"));
    QFile xml(file);
    QVERIFY(xml.open(QIODevice::WriteOnly));
    xml.write("<i>");
    for (int i = 0; i < 20; ++i) {
        xml.write(
            QStringLiteral("<d p=\"%1,1,25,16777215,0,0,a,%2\">第%2条滚动的弹幕</d>").arg(i * 0.5).arg(i).toUtf8());
    }
    xml.write("</i>");
    xml.close();
    window.State().reporting.SetCurrentCommentFile(file.toStdString());
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    bool differ = false;
    WhenShown(ModalDialog, [&](QWidget* settings) {
        const auto closeSettings = CloseIfOpen(settings);
        WhenShown(
            [settings] {
                QWidget* modal = ModalDialog();
                return modal != settings ? modal : nullptr;
            },
            [&](QWidget* layout) {
                const auto closeLayout = CloseIfOpen(layout);
                QCOMPARE(layout->objectName(), QStringLiteral("CLayoutDialog"));
                QTRY_VERIFY(layout->isActiveWindow());
                // However large the scale, the dialog's buttons are on the screen (its content scrolls instead).
                auto* cancel = Find<QPushButton>(layout, ControlName(DialogButton::Cancel));
                const QRect available = layout->screen()->availableGeometry();
                QTRY_VERIFY(available.contains(QRect(cancel->mapToGlobal(QPoint(0, 0)), cancel->size())));
                auto* preview = Find<QLabel>(layout, "preview");
                auto* play = Find<QPushButton>(layout, "previewPlay");
                layout->findChild<QScrollArea*>()->ensureWidgetVisible(play);  // as a user scrolls at scale 2
                SystemClick(play);
                QTest::qWait(300);
                const QImage first = OnScreen(preview);
                QTest::qWait(500);
                differ = OnScreen(preview) != first;
                SystemClick(cancel);
            });
        SystemClick(Find<QPushButton>(settings, "layoutButton"));
        SystemClick(Find<QPushButton>(settings, ControlName(DialogButton::Cancel)));
    });
    SystemClick(window.findChild<QWidget*>(ControlName(ControlId::SettingsButton)));
    QVERIFY(differ);
}

void WindowManagerTest::wholeWindowIsOnTheScreen() {
    const double scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.devicePixelRatio(), scale);
    // Once the window manager has put its frame around the window, the title bar included is inside the screen. A
    // loaded machine may take seconds to get there.
    constexpr int kWindowManagerWait = 20000;
    if (!QTest::qWaitFor([&] { return window.frameGeometry().height() > window.geometry().height(); },
                         kWindowManagerWait)) {
        // Now and then, under load, openbox leaves a window without telling its frame; nothing can be checked then.
        QSKIP("the window manager told no frame");
    }
    const QRect available = window.screen()->availableGeometry();
    QTRY_VERIFY2_WITH_TIMEOUT(available.contains(window.frameGeometry()),
                              qPrintable(QStringLiteral("frame %1,%2 %3x%4 outside %5x%6")
                                             .arg(window.frameGeometry().x())
                                             .arg(window.frameGeometry().y())
                                             .arg(window.frameGeometry().width())
                                             .arg(window.frameGeometry().height())
                                             .arg(available.width())
                                             .arg(available.height())),
                              kWindowManagerWait);
}

// Each dialog, opened as the user opens it, is inside the screen, frame included, once the window manager has framed
// it: the settings with its 下载选项 and 布局, the join, the name confirmation and the About box.
void WindowManagerTest::everyDialogIsOnTheScreen() {
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QStringList seen;
    const auto checkInside = [&seen](QWidget* dialog) {
        const QRect available = dialog->screen()->availableGeometry();
        QTest::qWaitFor([dialog] { return dialog->frameGeometry().height() > dialog->geometry().height(); }, 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(available.contains(dialog->frameGeometry()),
                                  qPrintable(QStringLiteral("%1: frame %2,%3 %4x%5 outside %6x%7")
                                                 .arg(dialog->objectName())
                                                 .arg(dialog->frameGeometry().x())
                                                 .arg(dialog->frameGeometry().y())
                                                 .arg(dialog->frameGeometry().width())
                                                 .arg(dialog->frameGeometry().height())
                                                 .arg(available.width())
                                                 .arg(available.height())),
                                  10000);
        seen << dialog->objectName();
    };
    // The settings, and the two dialogs it opens.
    WhenShown(ModalDialog, [&](QWidget* settings) {
        const auto closeSettings = CloseIfOpen(settings);
        checkInside(settings);
        for (const char* button : {"downloadOptionsButton", "layoutButton"}) {
            WhenShown(
                [settings] {
                    QWidget* modal = ModalDialog();
                    return modal != settings ? modal : nullptr;
                },
                [&](QWidget* inner) {
                    const auto closeInner = CloseIfOpen(inner);
                    checkInside(inner);
                    static_cast<QDialog*>(inner)->reject();
                });
            SystemClick(Find<QPushButton>(settings, button));
        }
        static_cast<QDialog*>(settings)->reject();
    });
    SystemClick(window.findChild<QWidget*>(ControlName(ControlId::SettingsButton)));
    for (const ControlId opener : {ControlId::JoinButton, ControlId::Banner}) {
        WhenShown(ModalDialog, [&](QWidget* dialog) {
            const auto close = CloseIfOpen(dialog);
            checkInside(dialog);
            static_cast<QDialog*>(dialog)->reject();
        });
        SystemClick(window.findChild<QWidget*>(ControlName(opener)));
    }
    TaskRecord named = fixture.Task("http://127.0.0.1:8790/v/av1/", "一个很长的视频名称 - 第一部分");
    WhenShown(ModalDialog, [&](QWidget* dialog) {
        const auto close = CloseIfOpen(dialog);
        checkInside(dialog);
        static_cast<QDialog*>(dialog)->reject();
    });
    window.ConfirmSaveName(named);
    QCOMPARE(seen, (QStringList{QStringLiteral("CConfigDialog"), QStringLiteral("CDownloadOptionsDialog"),
                                QStringLiteral("CLayoutDialog"), QStringLiteral("CFLVSubJoinDialog"),
                                QStringLiteral("CAboutDlg"), QStringLiteral("CFileNameConfirmDialog")}));
}

// The sample address is on the server the settings name: a server moved to another port moves it; an address the
// user typed stays.
void WindowManagerTest::addressBoxFollowsTheServer() {
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* address = Find<QLineEdit>(&window, ControlName(ControlId::AddressBox));
    QCOMPARE(address->text(), QStringLiteral(QUORBEL_SAMPLE_PAGE));
    const auto changeServer = [&](const QString& server) {
        WhenShown(ModalDialog, [&](QWidget* settings) {
            const auto close = CloseIfOpen(settings);
            Find<QLineEdit>(settings, ControlName(ConfigControl::ServerAddress))->setText(server);
            SystemClick(Find<QPushButton>(settings, ControlName(DialogButton::Ok)));
        });
        SystemClick(window.findChild<QWidget*>(ControlName(ControlId::SettingsButton)));
    };
    changeServer(QStringLiteral("127.0.0.1:8791"));
    QCOMPARE(address->text(), QStringLiteral("http://127.0.0.1:8791/v/av1001/"));
    address->setText(QStringLiteral("http://example.org/v/av5/"));
    changeServer(QStringLiteral("127.0.0.1:8792"));
    QCOMPARE(address->text(), QStringLiteral("http://example.org/v/av5/"));

    // A restart shows the sample on the server the settings file names.
    window.reject();
    CQuorbelDlg again(fixture.folder.path().toStdString(), SiteConfig{}, RecordingActions(fixture.log),
                      RecordingShell(fixture.log));
    QCOMPARE(Find<QLineEdit>(&again, ControlName(ControlId::AddressBox))->text(),
             QStringLiteral("http://127.0.0.1:8792/v/av1001/"));
}

// After 更新字幕, 播放（带弹幕） gives the player the newest version's subtitles, and the entry's tooltip names them.
// The player is a stand-in on the PATH that writes down its arguments.
void WindowManagerTest::playAfterAnUpdateTakesTheNewestSubtitles() {
    QTemporaryDir tools;
    const QString arguments = tools.filePath(QStringLiteral("arguments"));
    QFile player(tools.filePath(QStringLiteral("mpv")));
    QVERIFY(player.open(QIODevice::WriteOnly));
    player.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(arguments).toUtf8());
    player.close();
    player.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", tools.path().toUtf8() + ':' + path);
    const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });

    auto log = std::make_shared<ActionLog>();
    QTemporaryDir folder;
    const std::string saves = folder.path().toStdString();
    CQuorbelDlg window(saves, SiteConfig{}, RecordingActions(log), SystemDesktopShell());
    Session& state = window.State();
    TaskRecord task;
    task.pageUrl = "http://127.0.0.1:8790/v/av7/";
    task.saveName = "七";
    task.saveFolder = saves;
    task.partUrls = {"http://127.0.0.1:8790/s/7.flv"};
    const std::string comments =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i><d p=\"1,1,25,16777215,0,0,a,1\">一</d></i>";
    for (const char* name : {"七.flv", "七.xml", "七.xml.ssa"}) {
        QFile file(folder.filePath(QString::fromUtf8(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(comments.c_str());
    }
    state.tasks.WithLock([&task](TaskListsData& lists) { lists.finishedTasks = {task}; });
    window.RefreshTaskView(TaskView::Finished);
    // The update, as its button runs it, with the site's answers in place.
    UpdateSteps steps;
    steps.resolve = [](const std::string&, const std::string&, const StepContext&, TaskRecord& resolved) {
        resolved.commentUrl = "http://127.0.0.1:8790/c.xml";
        return Outcome::Success();
    };
    steps.download = [&comments](Session&, const std::string& to, const std::string&) {
        QFile file(QString::fromStdString(to));
        return file.open(QIODevice::WriteOnly) && file.write(comments.c_str()) > 0 ? TransferResult::Ok
                                                                                   : TransferResult::Failed;
    };
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.findChild<QTabWidget*>(ControlName(ControlId::TabControl))->setCurrentIndex(1);
    TaskPage& finished = window.Page(TaskView::Finished);
    QTRY_VERIFY(finished.isVisible());
    for (int update = 0; update < 2; ++update) {
        finished.List().selectRow(0);  // each update's commit refreshes the list, which leaves no row selected
        WhenShown([] { return TopLevelNamed(QStringLiteral("messageBox")); },
                  [](QWidget* box) { static_cast<QMessageBox*>(box)->accept(); });
        QCOMPARE(UpdateSubtitles(state, steps), 0);
    }
    const QString log2 = Find<QPlainTextEdit>(&window, ControlName(ControlId::LogBox))->toPlainText();
    QVERIFY2(log2.contains(folder.filePath(QStringLiteral("七.[2].ssa"))), qPrintable(log2));
    const QString tip = finished.Model().data(finished.Model().index(0, 2), Qt::ToolTipRole).toString();
    QVERIFY2(tip.contains(QStringLiteral("七.[2].ssa")), qPrintable(tip));

    SystemMenuEntry(finished, 0, "playWithCommentsAction");
    const auto written = [&arguments] {
        QFile file(arguments);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(written().contains(QLatin1Char('\n')), 10000);
    const QString given = written();
    QVERIFY2(given.contains(QStringLiteral("--sub-file=") + folder.filePath(QStringLiteral("七.[2].ssa"))),
             qPrintable(given));
    QVERIFY2(given.contains(folder.filePath(QStringLiteral("七.flv"))), qPrintable(given));
}

// A page that answers 404: the box says the address could not be resolved, the log says why.
void WindowManagerTest::anErrorPageIsToldInTheLog() {
    demo::HttpServer server;
    server.Serve("/v/av404/", demo::HttpResponse::Status(404, "<html>not here</html>"));
    QTemporaryDir folder;
    CQuorbelDlg window(folder.path().toStdString());
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    Find<QLineEdit>(&window, ControlName(ControlId::AddressBox))
        ->setText(QString::fromStdString(server.Url("/v/av404/")));
    QString told;
    WhenShown([] { return TopLevelNamed(QStringLiteral("messageBox")); },
              [&told](QWidget* box) {
                  told = static_cast<QMessageBox*>(box)->text();
                  QTRY_VERIFY(box->isActiveWindow());  // focused, so that Enter answers it
                  QTest::keyClick(box->windowHandle(), Qt::Key_Return);
              });
    auto* start = Find<QPushButton>(&window, ControlName(ControlId::StartButton));
    SystemClick(start);
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled() && !told.isEmpty(), 20000);
    window.EndWorkers();
    QVERIFY(told.startsWith(QStringLiteral("url解析出错")));
    const QString log = Find<QPlainTextEdit>(&window, ControlName(ControlId::LogBox))->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("url解析出错：网页返回了错误 404（") +
                          QString::fromStdString(server.Url("/v/av404/"))),
             qPrintable(log));
}

// A finished task downloaded again through Start keeps its entry while the new run goes, and after it fails: its
// files still play from the finished list, and the failed run left nothing beside them.
void WindowManagerTest::failedDownloadAgainKeepsTheFinishedEntry() {
    QTemporaryDir folder;
    const std::string saves = folder.path().toStdString();
    ButtonActions actions = RecordingActions(std::make_shared<ActionLog>());
    TaskSteps steps;
    steps.download = [](const StepContext& context, TaskRun& run) {
        const std::string written = JoinPath(run.task.saveFolder, run.task.saveName + "(again).xml");
        QFile file(QString::fromStdString(written));
        file.open(QIODevice::WriteOnly);
        context.partialFiles.Add(written);
        return Outcome(OutcomeKind::Network, "服务器拒绝了连接");
    };
    actions.startDownloads = [](Session& session) { return StartDownloads(session); };
    actions.runTaskQueue = [steps](Session& session) { return RunTaskQueue(session, steps); };
    CQuorbelDlg window(saves, SiteConfig{}, actions, RecordingShell(std::make_shared<ActionLog>()));
    Session& state = window.State();
    TaskRecord task;
    task.pageUrl = "http://127.0.0.1:8790/v/av3/";
    task.saveName = "三";
    task.saveFolder = saves;
    task.partUrls = {"http://127.0.0.1:8790/s/3.flv"};
    state.tasks.WithLock([&task](TaskListsData& lists) { lists.finishedTasks = {task}; });
    window.RefreshTaskView(TaskView::Finished);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    Find<QLineEdit>(&window, ControlName(ControlId::AddressBox))->setText(QString::fromStdString(task.pageUrl));
    WhenShown([] { return TopLevelNamed(QStringLiteral("messageBox")); },
              [](QWidget* box) { static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click(); });
    auto* start = Find<QPushButton>(&window, ControlName(ControlId::StartButton));
    SystemClick(start);
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 20000);
    window.EndWorkers();

    const TaskListsData lists = state.tasks.WithLock([](TaskListsData& held) { return held; });
    QCOMPARE(lists.finishedTasks.size(), size_t{1});
    QCOMPARE(lists.finishedTasks[0].pageUrl, task.pageUrl);
    QCOMPARE(lists.failedTasks.size(), size_t{1});
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("三(again).xml"))));
    QCOMPARE(window.Page(TaskView::Finished).Model().rowCount(), 1);
}

QTEST_MAIN(WindowManagerTest)
#include "window_manager_test.moc"
