// SPDX-License-Identifier: GPL-3.0-or-later
// The road a user takes: the sample page of the demo site in the address box, Start, the name confirmed, and the
// task ends on the finished page with its comment and subtitle files in the save folder. Runs the real workers
// against quorbel-demo-site on a port it picks and reports.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "settings/options_file.h"
#include "ui/control_ids.h"
#include "ui/quorbel_dlg.h"
#include "ui/task_pages.h"

using namespace quorbel;

// initTestCase starts one demo site, and the slots share it through host_. The slow-site test
// starts a second site of its own and stops it itself.
class DownloadFlowTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanupTestCase();
    void startDownloadsTheSamplePage();
    void playInfoHostFromTheSettingsDialog();
    void videoDownloadShowsBytesTimeLeftAndProgress();

  private:
    // The shared site process, terminated in cleanupTestCase.
    QProcess site_;
    // The fallback cache folder, used when QUORBEL_DEMO_CACHE is not set.
    QTemporaryDir cache_;
    QString cachePath_;
    // The host and port the shared site serves on. It is empty if the site did not start.
    QString host_;
};

// Starts the demo site on a port it picks; the host and port it serves on, empty when it did not start.
QString StartSite(QProcess& site, const QString& cache, QStringList arguments = {}) {
    // The site's program path comes from the environment. If no file exists at that path, the
    // result is empty and the calling test fails.
    const QString program = qEnvironmentVariable("QUORBEL_DEMO_SITE");
    if (!QFile::exists(program)) {
        return {};
    }
    // Port 0 lets the site pick a free port, which it then prints.
    arguments << QStringLiteral("--port") << QStringLiteral("0") << QStringLiteral("--cache") << cache;
    site.start(program, arguments);
    if (!site.waitForStarted()) {
        return {};
    }
    // The site prints "port N" once it listens; making its video segments may take a while the first time.
    QString output;
    // Keeps reading output until "port " appears. The loop gives up after two minutes without new
    // output, or when the process ends.
    while (!output.contains(QStringLiteral("port ")) && site.waitForReadyRead(120000)) {
        output += QString::fromUtf8(site.readAllStandardOutput());
    }
    const qsizetype at = output.indexOf(QStringLiteral("port "));
    if (at < 0) {
        return {};
    }
    // The text after "port " is trimmed and cut at the first newline. For example, "port
    // 41234\nready" gives the loopback host with port 41234.
    return QStringLiteral("127.0.0.1:%1").arg(output.mid(at + 5).trimmed().split(QLatin1Char('\n')).front());
}

void DownloadFlowTest::initTestCase() {
    // A cache named in the environment lets the site reuse video segments made in an earlier run.
    cachePath_ = qEnvironmentVariable("QUORBEL_DEMO_CACHE", cache_.path());
    host_ = StartSite(site_, cachePath_);
    // Every slot needs the site, so a failure here stops all the test functions.
    QVERIFY2(!host_.isEmpty(), "the demo site (QUORBEL_DEMO_SITE) did not start");
}

void DownloadFlowTest::cleanupTestCase() {
    // Ends the site and waits for it to exit before the test program finishes.
    site_.terminate();
    site_.waitForFinished();
}

void DownloadFlowTest::startDownloadsTheSamplePage() {
    QTemporaryDir program;
    const QString saves = QDir(program.path()).filePath(QStringLiteral("saves"));
    QVERIFY(QDir().mkpath(saves));
    SiteConfig site;
    // The play-info host points at the demo site so that the download's lookups reach it.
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
    // Polls every 20 ms for the name dialog, records the proposed name, and presses OK. The timer
    // keeps running until the end of the test.
    QTimer confirm;
    connect(&confirm, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->objectName() == QLatin1String("CFileNameConfirmDialog")) {
            proposedName = modal->findChild<QLineEdit*>(ControlName(NameConfirmControl::NameEdit))->text();
            QTest::mouseClick(modal->findChild<QPushButton*>(ControlName(DialogButton::Ok)), Qt::LeftButton);
        }
    });
    confirm.start(20);
    // The guard is declared after window, so the workers are ended on any exit, including a failed
    // wait, before the window is destroyed.
    const auto endRun = qScopeGuard([&] { window.EndWorkers(); });
    QTest::mouseClick(window.findChild<QPushButton*>(ControlName(ControlId::StartButton)), Qt::LeftButton);

    TaskTableModel& finished = window.Page(TaskView::Finished).Model();
    // Waits up to three minutes for the task to reach the finished page.
    QTRY_COMPARE_WITH_TIMEOUT(finished.rowCount(), 1, 180000);
    QVERIFY(!proposedName.isEmpty());
    // Column 0 holds the finished mark. Column 2 holds the save name that the files are named
    // after.
    QCOMPARE(finished.data(finished.index(0, 0)).toString(), QStringLiteral("√"));
    const QString name = finished.data(finished.index(0, 2)).toString();
    // The comment file is the name plus ".xml", and the subtitle file is the name plus ".xml.ssa".
    QVERIFY(QFile::exists(QDir(saves).filePath(name + QStringLiteral(".xml"))));
    QVERIFY(QFile::exists(QDir(saves).filePath(name + QStringLiteral(".xml.ssa"))));
    QCOMPARE(window.Page(TaskView::Running).Model().rowCount(), 0);
    // The start button is enabled again after the task ends, which may take a moment, so this is a
    // retrying check.
    QTRY_VERIFY(window.findChild<QPushButton*>(ControlName(ControlId::StartButton))->isEnabled());
}

// A site on a port of its own: the play-info host typed beside the server address in the settings is kept in the
// options file and used by the next download, where the build's default host has nothing listening.
void DownloadFlowTest::playInfoHostFromTheSettingsDialog() {
    QTemporaryDir program;
    const QString saves = QDir(program.path()).filePath(QStringLiteral("saves"));
    QVERIFY(QDir().mkpath(saves));
    SiteConfig site;
    // Nothing listens on this host. The 2 s connect timeout makes any use of it fail quickly
    // instead of stalling the test.
    site.playInfoHost = "127.0.0.1:1";
    site.connectTimeoutMs = 2000;
    CQuorbelDlg window(program.path().toStdString(), site);
    window.State().settings.Update([&](AppSettings& settings) {
        settings.defaultSaveFolder = saves.toStdString();
        settings.downloadVideo = 0;
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    bool settingsDone = false;
    QStringList boxes;
    QTimer answer;
    connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            return;
        }
        // settingsDone makes sure the settings dialog is filled and confirmed only once.
        if (modal->objectName() == QLatin1String("CConfigDialog") && !settingsDone) {
            settingsDone = true;
            modal->findChild<QLineEdit*>(ControlName(ConfigControl::ServerAddress))->setText(host_);
            modal->findChild<QLineEdit*>(QStringLiteral("playInfoHost"))
                ->setText(QStringLiteral(" http://%1/ ").arg(host_));
            QTest::mouseClick(modal->findChild<QPushButton*>(ControlName(DialogButton::Ok)), Qt::LeftButton);
        } else if (modal->objectName() == QLatin1String("CFileNameConfirmDialog")) {
            QTest::mouseClick(modal->findChild<QPushButton*>(ControlName(DialogButton::Ok)), Qt::LeftButton);
        }
    });
    answer.start(20);
    QTest::mouseClick(window.findChild<QPushButton*>(ControlName(ControlId::SettingsButton)), Qt::LeftButton);
    // The flag is set inside the answer, just before OK is clicked, so the wait ends once the
    // settings dialog has been handled.
    QTRY_VERIFY(settingsDone);
    const OptionsFile options = OptionsFile::Load(OptionsFilePath(program.path().toStdString()));
    QCOMPARE(QString::fromStdString(options.GetString("download.play_info_host")), host_);

    window.findChild<QLineEdit*>(ControlName(ControlId::AddressBox))
        ->setText(QStringLiteral("http://%1/v/av1001/").arg(host_));
    const auto endRun = qScopeGuard([&] { window.EndWorkers(); });
    QTest::mouseClick(window.findChild<QPushButton*>(ControlName(ControlId::StartButton)), Qt::LeftButton);
    TaskTableModel& finished = window.Page(TaskView::Finished).Model();
    QTRY_COMPARE_WITH_TIMEOUT(finished.rowCount(), 1, 60000);
    // No task failed, which shows the typed host was used instead of the unreachable one.
    QCOMPARE(window.Page(TaskView::Failed).Model().rowCount(), 0);
}

// On a slow site, the status line tells the bytes so far, the whole and the time left, and the running task's row
// its progress.
void DownloadFlowTest::videoDownloadShowsBytesTimeLeftAndProgress() {
    QProcess slowSite;
    // The slow site is stopped on any exit from this test, passing or failing.
    const auto stopSite = qScopeGuard([&] {
        slowSite.terminate();
        slowSite.waitForFinished();
    });
    // The extra arguments slow the site down, so the download stays running long enough for its
    // figures to be read. It shares the cache with the main site.
    const QString host = StartSite(slowSite, cachePath_, {QStringLiteral("--rate"), QStringLiteral("48")});
    QVERIFY(!host.isEmpty());
    QTemporaryDir program;
    const QString saves = QDir(program.path()).filePath(QStringLiteral("saves"));
    QVERIFY(QDir().mkpath(saves));
    SiteConfig site;
    site.playInfoHost = host.toStdString();
    CQuorbelDlg window(program.path().toStdString(), site);
    window.State().settings.Update([&](AppSettings& settings) {
        settings.serverAddress = host.toStdString();
        settings.defaultSaveFolder = saves.toStdString();
        // Video download is on, so the task goes through the video download this test watches.
        settings.downloadVideo = 1;
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.findChild<QLineEdit*>(ControlName(ControlId::AddressBox))
        ->setText(QStringLiteral("http://%1/v/av1001/").arg(host));
    QTimer confirm;
    connect(&confirm, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->objectName() == QLatin1String("CFileNameConfirmDialog")) {
            QTest::mouseClick(modal->findChild<QPushButton*>(ControlName(DialogButton::Ok)), Qt::LeftButton);
        }
    });
    confirm.start(20);
    const auto endRun = qScopeGuard([&] { window.EndWorkers(); });
    QTest::mouseClick(window.findChild<QPushButton*>(ControlName(ControlId::StartButton)), Qt::LeftButton);

    // The figures stand beside the running task's progress; the status line keeps the download's own text.
    TaskTableModel& running = window.Page(TaskView::Running).Model();
    // The running page has one more column than the base model: the progress column, headed 进度.
    // The finished page lacks it, as the last check shows.
    QCOMPARE(running.columnCount(), TaskTableModel::kColumnCount + 1);
    QCOMPARE(running.headerData(TaskTableModel::kProgressColumn, Qt::Horizontal).toString(), QStringLiteral("进度"));
    const QRegularExpression figures(
        QStringLiteral("^\\d+%  [0-9.]+[KM]?B / 约[0-9.]+[KM]?B，剩余 \\d+(:\\d\\d){1,2}$"));
    auto cell = [&running](int role) { return running.index(0, TaskTableModel::kProgressColumn).data(role); };
    // Retries for up to a minute until the first running row shows the figures.
    QTRY_VERIFY_WITH_TIMEOUT(figures.match(cell(Qt::DisplayRole).toString()).hasMatch(), 60000);
    // The text begins with the percentage held in kProgressRole: a role value of 12 gives "12%".
    QVERIFY(cell(Qt::DisplayRole)
                .toString()
                .startsWith(QStringLiteral("%1%").arg(cell(TaskTableModel::kProgressRole).toInt())));
    auto* status = window.findChild<QLineEdit*>(ControlName(ControlId::StatusLine));
    // The status line keeps the download's own text. The figures appear only in the row.
    QCOMPARE(status->text(), QStringLiteral("正在下载FLV...时间可能会很长，请等待"));
    QCOMPARE(window.Page(TaskView::Finished).Model().columnCount(), TaskTableModel::kColumnCount);
}

QTEST_MAIN(DownloadFlowTest)
#include "download_flow_test.moc"
