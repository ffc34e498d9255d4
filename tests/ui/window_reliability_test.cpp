// SPDX-License-Identifier: GPL-3.0-or-later
// The window under faults a click or a server brings: it keeps reacting while Start reads a page that never comes,
// and one runner or one local conversion runs at a time, whatever the user clicks.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <sys/stat.h>

#include <QDir>

#include "app/session_task_file.h"
#include "demo/http_server.h"
#include "find_widget.h"
#include "net/transfer_fault_text.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "settings/options_file.h"
#include "settings/settings_file.h"
#include "tests/support/temp_folder.h"
#include "window_fixture.h"

using namespace quorbel;
using namespace quorbel::testing;

namespace {

void ClickTab(CQuorbelDlg& window, int index) {
    QTabBar* bar = Find<QTabWidget>(&window, ControlName(ControlId::TabControl))->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

// Closes every message box that is open, answering with its default button.
int CloseMessageBoxes() {
    int closed = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
            box->accept();
            ++closed;
        }
    }
    return closed;
}

// Workers on real threads that the test can hold at a gate and joins before the window goes.
struct GatedWorkers {
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    std::vector<std::thread> threads;

    void Open() { open.set_value(); }
    void JoinAll() {
        for (std::thread& thread : threads) {
            thread.join();
        }
        threads.clear();
    }
};

}  // namespace

class WindowReliabilityTest : public QObject {
    Q_OBJECT
  private slots:
    void windowReactsWhileStartReadsASilentServer();
    void doubleStartRunsOneRunner();
    void localConversionAndRunnerNeverOverlap();
    void closingEndsEveryWorkerFirst();
    void networkErrorsAreToldInChinese();
    void damagedOwnFilesAreSetAsideAndTold();
    void failedSavesAreToldOncePerFileAndReason();
};

void WindowReliabilityTest::windowReactsWhileStartReadsASilentServer() {
    demo::HttpServer server;
    server.Serve("/v/av1/", demo::HttpResponse::Silent());
    QTemporaryDir folder;
    SiteConfig site;
    site.connectTimeoutMs = 2000;
    site.stallTimeoutMs = 700;  // four tries: the page is given up after about three seconds
    CQuorbelDlg window(folder.path().toStdString(), site);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Find<QLineEdit>(&window, ControlName(ControlId::AddressBox))
        ->setText(QString::fromStdString(server.Url("/v/av1/")));
    auto* start = Find<QPushButton>(&window, ControlName(ControlId::StartButton));
    // The retry box and then the intake's message, which runs its own event loop: a timer answers both.
    int closed = 0;
    QTimer answer;
    connect(&answer, &QTimer::timeout, [&] { closed += CloseMessageBoxes(); });
    const auto endRun = qScopeGuard([&] {
        answer.start(50);
        window.EndWorkers();
    });

    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(!start->isEnabled());
    QCOMPARE(window.cursor().shape(), Qt::BusyCursor);
    // The server has not answered yet: the window still handles the user.
    ClickTab(window, 1);
    QTRY_VERIFY(Find<QPushButton>(&window, ControlName(ControlId::UpdateSubtitlesButton))->isEnabled());
    QVERIFY(server.RequestCount("/v/av1/") <= 1);

    // The retry box is answered, which told the failure (intake's words go to the log); then Start comes back.
    answer.start(50);
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 20000);
    QCOMPARE(closed, 1);
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(server.RequestCount("/v/av1/"), 4);
}

void WindowReliabilityTest::doubleStartRunsOneRunner() {
    auto log = std::make_shared<ActionLog>();
    GatedWorkers workers;
    ButtonActions actions = RecordingActions(log);
    const auto record = actions.startDownloads;
    actions.startDownloads = [&, record](Session& state) {
        workers.gate.wait();  // a page that takes its time
        return record(state);
    };
    actions.startWorker = [&](std::function<void()> work) { workers.threads.emplace_back(std::move(work)); };
    QTemporaryDir folder;
    CQuorbelDlg window(folder.path().toStdString(), SiteConfig{}, actions, RecordingShell(log));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto* start = Find<QPushButton>(&window, ControlName(ControlId::StartButton));
    QTest::mouseClick(start, Qt::LeftButton);
    QTest::mouseClick(start, Qt::LeftButton);
    QTest::keyClick(Find<QLineEdit>(&window, ControlName(ControlId::AddressBox)), Qt::Key_Return);
    emit start->clicked();  // even a click that reaches the window past the disabled button
    QCOMPARE(workers.threads.size(), size_t{1});

    workers.Open();
    QTRY_COMPARE(log->Calls().size(), size_t{2});
    QTRY_VERIFY(start->isEnabled());  // Start is back: the worker makes no more calls to the window thread
    workers.JoinAll();
    QCOMPARE(log->Calls().back(), std::string("runTaskQueue"));
    QCOMPARE(log->Calls().size(), size_t{2});
}

void WindowReliabilityTest::localConversionAndRunnerNeverOverlap() {
    auto log = std::make_shared<ActionLog>();
    GatedWorkers workers;
    std::promise<void> runnerGate;
    std::shared_future<void> runnerWaits = runnerGate.get_future().share();
    ButtonActions actions = RecordingActions(log);
    const auto record = actions.startDownloads;
    actions.startDownloads = [&, record](Session& state) {
        runnerWaits.wait();
        return record(state);
    };
    QPushButton* start = nullptr;
    // The file dialog: while it is open the user clicks Start.
    actions.queueLocalFiles = [&](Session&) {
        log->Add("queueLocalFiles");
        if (start->isEnabled()) {
            log->Add("Start enabled under the dialog");
        }
        emit start->clicked();
        return true;
    };
    actions.convertLocalFiles = [&](Session&) {
        workers.gate.wait();
        log->Add("convertLocalFiles");
        return 0;
    };
    actions.startWorker = [&](std::function<void()> work) { workers.threads.emplace_back(std::move(work)); };
    QTemporaryDir folder;
    CQuorbelDlg window(folder.path().toStdString(), SiteConfig{}, actions, RecordingShell(log));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    start = Find<QPushButton>(&window, ControlName(ControlId::StartButton));
    auto* convert = Find<QPushButton>(&window, ControlName(ControlId::ConvertLocalButton));

    QTest::mouseClick(convert, Qt::LeftButton);
    // The conversion runs: neither Start nor a second conversion can begin.
    emit start->clicked();
    emit convert->clicked();
    QCOMPARE(workers.threads.size(), size_t{1});
    workers.Open();
    QTRY_VERIFY(start->isEnabled());  // the worker hands the controls back on the window thread, then ends
    workers.JoinAll();
    QCOMPARE(log->Calls(), (std::vector<std::string>{"queueLocalFiles", "convertLocalFiles"}));

    // And the other way round: while the runner is claimed, the conversion does not start.
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(!convert->isEnabled());
    emit convert->clicked();
    QCOMPARE(workers.threads.size(), size_t{1});
    runnerGate.set_value();
    QTRY_COMPARE(log->Calls().size(), size_t{4});
    // The worker gives Start back on the window thread after the run: joining before that would deadlock.
    QTRY_VERIFY(start->isEnabled());
    workers.JoinAll();
    QCOMPARE(log->Calls(), (std::vector<std::string>{"queueLocalFiles", "convertLocalFiles",
                                                     "startDownloads " QUORBEL_SAMPLE_PAGE, "runTaskQueue"}));
}

// Closing the window ends its workers before it goes: the running task is cancelled, a box a worker waits on is
// answered as Esc would answer it, and the window carries out their last requests meanwhile.
void WindowReliabilityTest::closingEndsEveryWorkerFirst() {
    auto log = std::make_shared<ActionLog>();
    ButtonActions actions = RecordingActions(log);
    actions.startWorker = nullptr;  // the window's own threads
    std::atomic<bool> runnerStarted{false};
    std::atomic<bool> runnerEnded{false};
    actions.runTaskQueue = [&](Session& state) {
        runnerStarted = true;
        while (!state.stopRunner) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        state.window.SetStatusText("ended");
        runnerEnded = true;
        return 0;
    };
    std::atomic<int> answer{-1};
    actions.updateSubtitles = [&](Session& state) {
        answer = static_cast<int>(state.window.ShowMessage("?", "", MessageButtons::YesNo, MessageOwner::NoOwner));
        return 0;
    };
    QTemporaryDir folder;
    CQuorbelDlg window(folder.path().toStdString(), SiteConfig{}, actions, RecordingShell(log));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(Find<QPushButton>(&window, ControlName(ControlId::StartButton)), Qt::LeftButton);
    QTRY_VERIFY(runnerStarted);
    ClickTab(window, 1);
    QTRY_VERIFY(Find<QPushButton>(&window, ControlName(ControlId::UpdateSubtitlesButton))->isEnabled());
    QTest::mouseClick(Find<QPushButton>(&window, ControlName(ControlId::UpdateSubtitlesButton)), Qt::LeftButton);
    QTRY_VERIFY(window.findChild<QMessageBox*>(QStringLiteral("ownerlessMessageBox")) != nullptr);

    // Leaving with the task running asks first.
    QTimer leave;
    connect(&leave, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            box != nullptr && box->objectName() == QLatin1String("leaveBox")) {
            box->button(QMessageBox::Yes)->click();
        }
    });
    leave.start(20);
    window.reject();

    QVERIFY(runnerEnded);
    QCOMPARE(answer.load(), static_cast<int>(MessageAnswer::No));
    QCOMPARE(Find<QLineEdit>(&window, ControlName(ControlId::StatusLine))->text(), QStringLiteral("ended"));
    QVERIFY(!window.isVisible());
}

// The box says what went wrong in the program's language; libcurl's own text is in the log.
void WindowReliabilityTest::networkErrorsAreToldInChinese() {
    demo::HttpServer server;
    server.Serve("/v/av1/", demo::HttpResponse::Refuse());
    QTemporaryDir folder;
    CQuorbelDlg window(folder.path().toStdString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Find<QLineEdit>(&window, ControlName(ControlId::AddressBox))
        ->setText(QString::fromStdString(server.Url("/v/av1/")));
    QStringList told;
    QTimer answer;
    connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
                told << box->text();
                box->accept();
            }
        }
    });
    answer.start(50);
    const auto endRun = qScopeGuard([&] { window.EndWorkers(); });
    auto* start = Find<QPushButton>(&window, ControlName(ControlId::StartButton));
    QTest::mouseClick(start, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 20000);
    // One box for one failure: the retry box; intake's own words go to the log.
    QCOMPARE(told.size(), 1);
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    QVERIFY2(!told.front().contains(latin), qPrintable(told.front()));
    QCOMPARE(told.front(), QString::fromStdString(TransferFaultText("Empty reply from server")));
    const QString log = Find<QPlainTextEdit>(&window, ControlName(ControlId::LogBox))->toPlainText();
    // The log says what happened in Chinese too, and where.
    QVERIFY2(log.contains(QStringLiteral("网络错误：Empty reply from server：") +
                          QString::fromStdString(TransferFaultText("Empty reply from server")) + QStringLiteral("（") +
                          QString::fromStdString(server.Url("/v/av1/")) + QStringLiteral("）")),
             qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("url解析出错，不能被添加")), qPrintable(log));
}

// Answers every message box as it opens and keeps its text.
struct BoxAnswerer {
    QStringList told;
    QTimer timer;
    BoxAnswerer() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
                    told << box->text();
                    box->accept();
                }
            }
        });
        timer.start(50);
    }
};

// The one entry of the folder whose name starts so; "" when none or several.
QString OnlyEntry(const QTemporaryDir& folder, const QString& prefix) {
    const QStringList names =
        QDir(folder.path()).entryList({prefix + QLatin1Char('*')}, QDir::AllEntries | QDir::System);
    return names.size() == 1 ? folder.filePath(names.front()) : QString();
}

// A task list of 320 entries whose first byte went bad, a settings file that is a FIFO and an options file with a
// broken line: the window starts at once, moves each aside whole, keeps what it could read, says so in its log and in
// one box, and saves the lists afresh.
void WindowReliabilityTest::damagedOwnFilesAreSetAsideAndTold() {
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString();
    TaskListsData lists;
    for (int i = 0; i < 320; ++i) {
        TaskRecord task;
        task.pageUrl = "http://v.example/" + std::to_string(i);
        task.saveName = "名字" + std::to_string(i);
        task.saveFolder = path;
        lists.finishedTasks.push_back(task);
    }
    std::string taskFile = FormatTaskFile(lists);
    taskFile[0] = '7';
    QVERIFY(ReplaceFileAtomically(TaskFilePath(path), taskFile).empty());
    QCOMPARE(::mkfifo(SettingsFilePath(path).c_str(), 0600), 0);
    const std::string options = "download.connections = 4\nbroken line\n";
    QVERIFY(ReplaceFileAtomically(OptionsFilePath(path), options).empty());

    BoxAnswerer boxes;
    {
        CQuorbelDlg window(path);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(boxes.told.size(), 1);
        for (const std::string& damaged : {TaskFilePath(path), SettingsFilePath(path), OptionsFilePath(path)}) {
            QVERIFY2(boxes.told.front().contains(QString::fromStdString(damaged)), qPrintable(boxes.told.front()));
        }
        const QString log = Find<QPlainTextEdit>(&window, ControlName(ControlId::LogBox))->toPlainText();
        QCOMPARE(log.count(QStringLiteral("文件无法完整读取：")), 3);
        // What could be read stays in use: the options' good line.
        QCOMPARE(window.State().options.Download().connections, 4);
        window.reject();
    }
    const QString keptTasks = OnlyEntry(folder, QStringLiteral("tivok.task.damaged-"));
    QVERIFY(!keptTasks.isEmpty());
    QCOMPARE(ReadFileBytes(keptTasks.toStdString()), taskFile);
    QVERIFY(!OnlyEntry(folder, QStringLiteral("tivok.conf.damaged-")).isEmpty());
    QCOMPARE(ReadFileBytes(OnlyEntry(folder, QStringLiteral("quorbel-options.conf.damaged-")).toStdString()), options);
    // The lists, the settings and the options were written afresh in their place.
    QCOMPARE(ReadFileBytes(TaskFilePath(path)), FormatTaskFile({}));
    AppSettings settings;
    QCOMPARE(LoadSettingsFile(SettingsFilePath(path), settings), 0);
    QCOMPARE(OptionsFile::Load(OptionsFilePath(path)).GetString("download.connections"), std::string("4"));
}

// A save of the lists that fails (a full disk) is told in the log and in a box, once for the same file and reason,
// and the lists stay in memory: once there is room, the next save writes them.
void WindowReliabilityTest::failedSavesAreToldOncePerFileAndReason() {
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString();
    CQuorbelDlg window(path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    BoxAnswerer boxes;
    Session& state = window.State();
    state.disk = WriteLimit{0};
    TaskRecord task;
    task.pageUrl = "http://v.example/1";
    task.saveName = "名字";
    task.saveFolder = path;
    state.tasks.AppendRunning(task);
    CommitTaskLists(state);
    CommitTaskLists(state);
    QTRY_COMPARE(boxes.told.size(), 1);
    QVERIFY2(boxes.told.front().contains(QString::fromStdString("无法保存文件：\ncannot write " + TaskFilePath(path))),
             qPrintable(boxes.told.front()));
    const QString log = Find<QPlainTextEdit>(&window, ControlName(ControlId::LogBox))->toPlainText();
    QCOMPARE(log.count(QStringLiteral("无法保存文件：")), 1);
    QVERIFY(!PathExists(TaskFilePath(path)));

    state.disk = WriteLimit{};
    CommitTaskLists(state);
    TaskListsData saved;
    QVERIFY(ReadTaskFile(TaskFilePath(path), saved));
    QCOMPARE(saved.runningTasks.size(), size_t{1});
    QCOMPARE(boxes.told.size(), 1);
}

QTEST_MAIN(WindowReliabilityTest)
#include "window_reliability_test.moc"
