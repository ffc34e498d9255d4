// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop notice when the queue ends while the window is not the active one: a private session bus with a fake
// notification service in this process, and the window's runner over steps that touch no network.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include "app/task_runner.h"
#include "tests/app/fake_steps.h"
#include "ui/control_ids.h"
#include "ui/task_pages.h"
#include "window_fixture.h"

using namespace quorbel;
using namespace quorbel::testing;

// What the notification service was asked to show.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    QStringList notices;  // "summary|body"

  public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
                const QVariantMap&, int) {
        notices << summary + QLatin1Char('|') + body;
        return static_cast<uint>(notices.size());
    }
};

class NotificationTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanupTestCase();
    void queueEndNoticeOnlyWhenTheWindowIsNotActive_data();
    void queueEndNoticeOnlyWhenTheWindowIsNotActive();

  private:
    QProcess bus_;
    FakeNotifications service_;
};

void NotificationTest::initTestCase() {
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!bus_.waitForStarted()) {
        QSKIP("dbus-daemon is not installed");
    }
    QTRY_VERIFY(bus_.canReadLine());
    const QByteArray address = bus_.readLine().trimmed();
    // Read by the session bus connection the first time it is asked for.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void NotificationTest::cleanupTestCase() {
    bus_.terminate();
    bus_.waitForFinished();
}

void NotificationTest::queueEndNoticeOnlyWhenTheWindowIsNotActive_data() {
    QTest::addColumn<bool>("service");    // a notification service on the bus
    QTest::addColumn<bool>("active");     // the window is the active one when the queue ends
    QTest::addColumn<QString>("notice");  // what the service was asked to show; empty: nothing
    QTest::newRow("window behind another") << true << false << QStringLiteral("下载队列已结束|完成 1 个，出错 1 个");
    QTest::newRow("window active") << true << true << QString();
    QTest::newRow("no notification service") << false << false << QString();
}

void NotificationTest::queueEndNoticeOnlyWhenTheWindowIsNotActive() {
    QFETCH(bool, service);
    QFETCH(bool, active);
    QFETCH(QString, notice);
    QDBusConnection bus = QDBusConnection::sessionBus();
    service_.notices.clear();
    if (service) {
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service_,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    const auto unregister = qScopeGuard([&] {
        bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    });

    WindowFixture fixture;
    auto steps = std::make_shared<FakeSteps>();
    fixture.window->State().tasks.WithLock([&](TaskListsData& data) {
        data.runningTasks.push_back(fixture.Task("http://site/v/1"));
        data.runningTasks.push_back(fixture.Task("http://site/v/fail"));
    });
    fixture.window->RefreshTaskView(TaskView::Running);
    fixture.window->show();
    QWidget other;
    other.show();
    QWidget& front = active ? static_cast<QWidget&>(*fixture.window) : other;
    front.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&front));

    // A failing page tells its fault in a box; it is closed as soon as it shows.
    QTimer closeBoxes;
    connect(&closeBoxes, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("QMessageBox") && widget->isVisible()) {
                widget->close();
            }
        }
    });
    closeBoxes.start(20);
    RunTaskQueue(fixture.window->State(), steps->Steps());
    QCOMPARE(fixture.window->Page(TaskView::Finished).Model().rowCount(), 1);
    if (notice.isEmpty()) {
        QTest::qWait(300);
        QCOMPARE(service_.notices, QStringList());
    } else {
        QTRY_COMPARE(service_.notices, QStringList{notice});
    }
}

QTEST_MAIN(NotificationTest)
#include "notification_test.moc"
