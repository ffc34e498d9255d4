// SPDX-License-Identifier: GPL-3.0-or-later
// On an X server with a window manager (with_window_manager.sh): clicks and keys go through the window system, so a
// window that a modal dialog blocks takes none of them, as on a desktop; where the title bar goes is the window
// manager's. The file dialog of a dialog takes the user's choice, Esc closes dialogs only, and the whole window,
// frame included, is on the screen at every scale factor.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "find_widget.h"
#include "ui/flv_sub_join_dialog.h"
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

}  // namespace

class WindowManagerTest : public QObject {
    Q_OBJECT
  private slots:
    void joinAddsVideosThroughItsFileDialog();
    void escapeClosesDialogsButNotTheWindow();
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

void WindowManagerTest::wholeWindowIsOnTheScreen() {
    const double scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.devicePixelRatio(), scale);
    // Once the window manager has put its frame around the window, the title bar included is inside the screen.
    QTRY_VERIFY(window.frameGeometry().height() > window.geometry().height());
    const QRect available = window.screen()->availableGeometry();
    QTRY_VERIFY2(available.contains(window.frameGeometry()),
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4 outside %5x%6")
                                .arg(window.frameGeometry().x())
                                .arg(window.frameGeometry().y())
                                .arg(window.frameGeometry().width())
                                .arg(window.frameGeometry().height())
                                .arg(available.width())
                                .arg(available.height())));
}

QTEST_MAIN(WindowManagerTest)
#include "window_manager_test.moc"
