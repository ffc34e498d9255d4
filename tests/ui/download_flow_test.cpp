// SPDX-License-Identifier: GPL-3.0-or-later
// The road a user takes: the sample page of the demo site in the address box, Start, the name confirmed, and the
// task ends on the finished page with its comment and subtitle files in the save folder. Runs the real workers
// against quorbel-demo-site on a port it picks and reports.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "ui/control_ids.h"
#include "ui/quorbel_dlg.h"
#include "ui/task_pages.h"

using namespace quorbel;

class DownloadFlowTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanupTestCase();
    void startDownloadsTheSamplePage();

  private:
    QProcess site_;
    QTemporaryDir cache_;
    QString host_;
};

void DownloadFlowTest::initTestCase() {
    const QString program = qEnvironmentVariable("QUORBEL_DEMO_SITE");
    QVERIFY2(QFile::exists(program), "QUORBEL_DEMO_SITE names no program");
    const QString cache = qEnvironmentVariable("QUORBEL_DEMO_CACHE", cache_.path());
    site_.start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--cache"), cache});
    QVERIFY(site_.waitForStarted());
    // The site prints "port N" once it listens; making its video segments may take a while the first time.
    QString output;
    while (!output.contains(QStringLiteral("port ")) && site_.waitForReadyRead(120000)) {
        output += QString::fromUtf8(site_.readAllStandardOutput());
    }
    const qsizetype at = output.indexOf(QStringLiteral("port "));
    QVERIFY2(at >= 0, qPrintable(output));
    host_ = QStringLiteral("127.0.0.1:%1").arg(output.mid(at + 5).trimmed().split(QLatin1Char('\n')).front());
}

void DownloadFlowTest::cleanupTestCase() {
    site_.terminate();
    site_.waitForFinished();
}

void DownloadFlowTest::startDownloadsTheSamplePage() {
    QTemporaryDir program;
    const QString saves = QDir(program.path()).filePath(QStringLiteral("saves"));
    QVERIFY(QDir().mkpath(saves));
    SiteConfig site;
    site.playInfoHost = host_.toStdString();
    CQuorbelDlg window(program.path().toStdString(), site);
    window.State().settings.Update([&](AppSettings& settings) {
        settings.serverAddress = host_.toStdString();
        settings.defaultSaveFolder = saves.toStdString();
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.findChild<QLineEdit*>(ControlName(ControlId::AddressBox))
        ->setText(QStringLiteral("http://%1/v/av1001/").arg(host_));

    QString proposedName;
    QTimer confirm;
    connect(&confirm, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->objectName() == QLatin1String("CFileNameConfirmDialog")) {
            proposedName = modal->findChild<QLineEdit*>(ControlName(NameConfirmControl::NameEdit))->text();
            QTest::mouseClick(modal->findChild<QPushButton*>(ControlName(DialogButton::Ok)), Qt::LeftButton);
        }
    });
    confirm.start(20);
    const auto endRun = qScopeGuard([&] { window.EndWorkers(); });
    QTest::mouseClick(window.findChild<QPushButton*>(ControlName(ControlId::StartButton)), Qt::LeftButton);

    TaskTableModel& finished = window.Page(TaskView::Finished).Model();
    QTRY_COMPARE_WITH_TIMEOUT(finished.rowCount(), 1, 180000);
    QVERIFY(!proposedName.isEmpty());
    QCOMPARE(finished.data(finished.index(0, 0)).toString(), QStringLiteral("√"));
    const QString name = finished.data(finished.index(0, 2)).toString();
    QVERIFY(QFile::exists(QDir(saves).filePath(name + QStringLiteral(".xml"))));
    QVERIFY(QFile::exists(QDir(saves).filePath(name + QStringLiteral(".xml.ssa"))));
    QCOMPARE(window.Page(TaskView::Running).Model().rowCount(), 0);
    QTRY_VERIFY(window.findChild<QPushButton*>(ControlName(ControlId::StartButton))->isEnabled());
}

QTEST_MAIN(DownloadFlowTest)
#include "download_flow_test.moc"
