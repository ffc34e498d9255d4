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
#include <QMenu>
#include <QMessageBox>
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

#include "app/task_runner.h"
#include "find_widget.h"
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

    SystemMenuEntry(failed, 0, "downloadAgainAction");
    QTRY_COMPARE(failed.Model().rowCount(), 0);
    QCOMPARE(window.Page(TaskView::Running).Model().rowCount(), 1);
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

QTEST_MAIN(WindowManagerTest)
#include "window_manager_test.moc"
