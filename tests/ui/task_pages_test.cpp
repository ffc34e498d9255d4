// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <stdexcept>

#include "app/task_runner.h"
#include "tasks/task_file.h"
#include "ui/control_ids.h"
#include "ui/task_pages.h"
#include "window_fixture.h"

using namespace quorbel;
using namespace quorbel::testing;

namespace {

// Reads the display role as a string. An index outside the model gives an empty QVariant and so an
// empty string, which the glyph checks use to mean no mark.
QString Cell(TaskPage& page, int row, int column) {
    return page.Model().data(page.Model().index(row, column)).toString();
}

// A failing QVERIFY2 here records the failure and returns from this helper only; the calling test
// goes on and fails on its next comparison.
void DoubleClick(TaskPage& page, int row, int column) {
    QTableView& list = page.List();
    // visualRect is invalid for a cell that is scrolled out of the viewport or not laid out. That
    // is why callers show the page first and scroll to far columns.
    const QRect cell = list.visualRect(page.Model().index(row, column));
    QVERIFY2(cell.isValid(), "cell not on screen");
    // The view acts on a double-click only over the row its press went to, as a real double-click does.
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
}

// Takes any range of TaskRecord through the abbreviated template parameter and keeps list order,
// which every Order comparison depends on.
std::vector<std::string> Urls(const auto& list) {
    std::vector<std::string> urls;
    for (const TaskRecord& task : list) {
        urls.push_back(task.pageUrl);
    }
    return urls;
}

// A shown window with tasks a, b, c running, f1, f2 finished, e1 failed, committed.
struct FilledWindow : WindowFixture {
    // runnerBusy marks row 0 of the running list as the task in progress. With it set, that row
    // shows the arrow and the remove and move actions treat it apart from the waiting rows.
    explicit FilledWindow(bool runnerBusy = false) {
        Session& state = window->State();
        // The lists are filled under the lock. Each page is then refreshed by hand, as every test
        // here does after it touches the lists.
        state.tasks.WithLock([&](TaskListsData& data) {
            for (const char* url : {"a", "b", "c"}) {
                data.runningTasks.push_back(Task(url));
            }
            // The trailing stamp and the two part URLs matter later. A requeue strips the name to
            // "完成" and keeps both parts, and opening it picks the .mp4 name.
            TaskRecord f1 = Task("f1", "完成(09-12-31 23_05_07)");
            f1.partUrls = {"http://v/1.mp4", "http://v/2.mp4"};
            data.finishedTasks.push_back(f1);
            // No part URLs, so the finished page opens this one under the .flv name.
            data.finishedTasks.push_back(Task("f2", "第二"));
            // Only the trailing stamp is removed on requeue: "a(1)(09-12-31 23_05_07)" becomes
            // "a(1)", keeping the inner "(1)".
            data.failedTasks.push_back(Task("e1", "a(1)(09-12-31 23_05_07)"));
            data.runnerBusy = runnerBusy;
        });
        for (TaskView view : {TaskView::Running, TaskView::Finished, TaskView::Failed}) {
            window->RefreshTaskView(view);
        }
        // The fixed size and the wait for exposure give the view real geometry before any mouse
        // event is sent to a cell.
        window->resize(900, 600);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // Index 0 is running, 1 finished and 2 failed, the same order the free ShowPage gets from
    // static_cast<int>(view).
    void ShowPage(int index) {
        window->findChild<QTabWidget*>(ControlName(ControlId::TabControl))->setCurrentIndex(index);
    }
    // Returns a copy of the URLs taken under the lock, so comparisons never read the shared lists
    // unlocked.
    std::vector<std::string> Running() {
        return window->State().tasks.WithLock([](TaskListsData& data) { return Urls(data.runningTasks); });
    }
    std::vector<std::string> Finished() {
        return window->State().tasks.WithLock([](TaskListsData& data) { return Urls(data.finishedTasks); });
    }
    // Needs a non-empty running list; back() on an empty vector is undefined. It returns a copy of
    // the last record.
    TaskRecord RunningBack() {
        return window->State().tasks.WithLock([](TaskListsData& data) { return data.runningTasks.back(); });
    }
};

using Order = std::vector<std::string>;

}  // namespace

class TaskPagesTest : public QObject {
    Q_OBJECT
  private slots:
    void modelsKeepTheirContract();
    void pagesShowTheirListsAndGlyphs();
    void runningDoubleClickRemovesAWaitingTask();
    void deleteCancelsTheTaskInProgressOrRemovesAnEntryAfterAskingFirst();
    void failedDoubleClickQueuesAgainWithoutTheStamp();
    void finishedDoubleClickActsByColumn_data();
    void finishedDoubleClickActsByColumn();
    void finishedPageOpensTheRemuxedVideo();
    void columnWidthIsSharedAndStored();
    void ctrlArrowsReorderWaitingTasks_data();
    void ctrlArrowsReorderWaitingTasks();
    void ctrlUpScrollsAndCtrlDownFocuses();
    void lateCancelSaysWhatBecameOfTheTask_data();
    void lateCancelSaysWhatBecameOfTheTask();
    void failureReasonSurvivesARestart_data();
    void failureReasonSurvivesARestart();
    void finishedTaskLogSurvivesARestart();
};

namespace {

// Runs `meanwhile` once the next modal box is up, then presses its button; returns the box's text through `text`.
void WhenBoxOpens(QString* text, QMessageBox::StandardButton button, std::function<void()> meanwhile = {}) {
    // Polls instead of acting after the call because QMessageBox::exec blocks in a nested event
    // loop, and this timer fires inside that loop. The timer has no parent and deletes itself once
    // a box is found; until then it keeps polling every 10 ms.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, text, button, meanwhile] {
        // Any modal widget that is not a QMessageBox is passed over, and the poll goes on.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        // The timer stops before meanwhile runs. A second WhenBoxOpens started from meanwhile then
        // handles the follow-up box with its own timer, instead of this one firing again.
        poll->stop();
        poll->deleteLater();
        // meanwhile runs while the question is still up and before the answer. A state change
        // therefore lands between asking and answering.
        if (meanwhile) {
            meanwhile();
        }
        if (text != nullptr) {
            *text = box->text();
        }
        // The box must offer that button; button() returns null for one it lacks.
        box->button(button)->click();
    });
    poll->start(10);
}

// Opens the row's context menu and triggers its entry of that name.
void TriggerMenuEntry(TaskPage& page, int row, const char* actionName) {
    // The timer starts before the request is emitted, so it is already polling when the menu comes
    // up.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, actionName] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        // The action is looked up by object name and kept before the menu closes. It is then
        // triggered with the popup gone, so a box or dialog it opens becomes the active modal
        // widget.
        QAction* action = menu->findChild<QAction*>(QString::fromLatin1(actionName));
        menu->close();
        QVERIFY2(action != nullptr, actionName);
        action->trigger();
    });
    poll->start(10);
    // The position is taken from column 1 of the row in viewport coordinates, which is what the
    // signal carries. Emitting the signal directly skips the real right-click.
    const QRect cell = page.List().visualRect(page.Model().index(row, 1));
    emit page.List().customContextMenuRequested(cell.center());
}

// The text of the row's log box, opened from its context menu; empty when none opened.
QString ShownLog(TaskPage& page, int row) {
    // Two pollers run at once: this one waits for the dialog named taskLogDialog, and the one
    // inside TriggerMenuEntry handles the menu. A dialog whose text is empty counts as none
    // opened.
    QString shown;
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, &shown] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Matching on the object name keeps any other modal dialog from being taken for the log
        // box.
        if (dialog == nullptr || dialog->objectName() != QStringLiteral("taskLogDialog")) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        shown = dialog->findChild<QPlainTextEdit*>()->toPlainText();
        // Accepting ends the dialog's modal loop, so the menu action that opened it can return.
        dialog->accept();
    });
    poll->start(10);
    TriggerMenuEntry(page, row, "showLogAction");
    // qWaitFor gives up after its default five seconds and returns an empty string.
    if (!QTest::qWaitFor([&shown] { return !shown.isEmpty(); })) {
        return {};
    }
    return shown;
}

// The task file is exactly what its writer makes of the lists it holds.
// The window, opened again on the task file, showing one of its lists.
TaskPage& ShowPage(CQuorbelDlg& window, TaskView view) {
    // It returns a reference, so the QVERIFY macros, which return without a value, cannot be used
    // here; a failure is only warned about.
    window.resize(900, 600);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        qWarning("the window was not shown");
    }
    // Relies on the tab order matching the TaskView values, the same order as
    // FilledWindow::ShowPage.
    window.findChild<QTabWidget*>(ControlName(ControlId::TabControl))->setCurrentIndex(static_cast<int>(view));
    return window.Page(view);
}

// Parses the task file, formats the parsed lists again and compares the result with the file byte
// for byte. Any content the writer would not produce from those lists, or a parse or open failure,
// gives false.
bool TaskFileAsWritten(const std::string& programFolder) {
    TaskListsData saved;
    // && evaluates left to right and stops early, so the file is opened only after it has parsed.
    QFile taskFile(QString::fromStdString(TaskFilePath(programFolder)));
    return ReadTaskFile(TaskFilePath(programFolder), saved) && taskFile.open(QIODevice::ReadOnly) &&
           taskFile.readAll() == QByteArray::fromStdString(FormatTaskFile(saved));
}

// Steps that fail in the download: with a message, with a line in the log only, or with a fault.
TaskSteps FailingSteps(const QString& how) {
    // resolve and convert always succeed, so only download decides the outcome. Its first log line
    // is written before any failure, which is why every log checked later contains it.
    TaskSteps steps;
    steps.resolve = [](const std::string&, const std::string&, const StepContext&, TaskRecord&) {
        return Outcome::Success();
    };
    steps.download = [how](const StepContext& context, TaskRun&) -> Outcome {
        context.reporting.AppendLog("下载第1段视频\r\n");
        // "message" fails with a network outcome and a text. "log" fails with an empty message,
        // leaving the reason to the log's last line. Any other value throws.
        if (how == QStringLiteral("message")) {
            return Outcome(OutcomeKind::Network, "服务器拒绝了连接");
        }
        if (how == QStringLiteral("log")) {
            context.reporting.AppendLog("分段下载不完整\r\n");
            return Outcome(OutcomeKind::Failed, "");
        }
        // The runner turns this exception into a failure. The test data expects the reason to
        // begin with a Chinese disk-full note followed by this message.
        throw std::runtime_error("cannot open file x.flv: No space left on device");
    };
    steps.convert = [](const StepContext&, TaskRun&) { return Outcome::Success(); };
    return steps;
}

}  // namespace

// The tester watches each model's signals and reports any break of the model rules as a QtTest
// failure. For each page, one refresh adds a running row and empties the finished list, and a
// second refresh empties the running list.
void TaskPagesTest::modelsKeepTheirContract() {
    FilledWindow fixture(true);
    for (TaskView view : {TaskView::Running, TaskView::Finished, TaskView::Failed}) {
        TaskTableModel& model = fixture.window->Page(view).Model();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The edits touch only the running and finished lists. The Failed page's refreshes
        // therefore run over unchanged content, which the tester checks as well.
        fixture.window->State().tasks.WithLock([&](TaskListsData& data) {
            data.runningTasks.push_back(fixture.Task("d"));
            data.finishedTasks.clear();
        });
        fixture.window->RefreshTaskView(view);
        fixture.window->State().tasks.WithLock([&](TaskListsData& data) { data.runningTasks.clear(); });
        fixture.window->RefreshTaskView(view);
    }
}

// Column 0 holds the glyph, 1 the address, 2 the save name, 3 the save folder, and 4 and 5 the
// times, as the header checks confirm for 1 and 5.
void TaskPagesTest::pagesShowTheirListsAndGlyphs() {
    FilledWindow fixture(true);
    TaskPage& running = fixture.window->Page(TaskView::Running);
    QCOMPARE(running.Model().rowCount(), 3);
    // The runner is busy, so only row 0, the task in progress, shows the arrow; row 1 shows none.
    QCOMPARE(Cell(running, 0, 0), QStringLiteral("↓"));
    QCOMPARE(Cell(running, 1, 0), QString());
    QCOMPARE(Cell(running, 1, 1), QStringLiteral("b"));
    // "name" is the save name the fixture's Task gives when none is passed.
    QCOMPARE(Cell(running, 1, 2), QStringLiteral("name"));
    QCOMPARE(Cell(running, 1, 3), fixture.folder.path());
    TaskPage& finished = fixture.window->Page(TaskView::Finished);
    QCOMPARE(Cell(finished, 0, 0), QStringLiteral("√"));
    QCOMPARE(Cell(finished, 1, 0), QStringLiteral("√"));
    QCOMPARE(Cell(fixture.window->Page(TaskView::Failed), 0, 0), QStringLiteral("×"));
    QCOMPARE(running.Model().headerData(1, Qt::Horizontal).toString(), QStringLiteral("原始URL"));
    QCOMPARE(running.Model().headerData(5, Qt::Horizontal).toString(), QStringLiteral("结束时间"));

    // An idle runner shows no arrow; an empty list no rows.
    fixture.window->State().tasks.SetRunnerBusy(false);
    fixture.window->RefreshTaskView(TaskView::Running);
    QCOMPARE(Cell(running, 0, 0), QString());
    fixture.window->State().tasks.WithLock([](TaskListsData& data) { data.failedTasks.clear(); });
    fixture.window->RefreshTaskView(TaskView::Failed);
    QCOMPARE(fixture.window->Page(TaskView::Failed).Model().rowCount(), 0);
}

// With the runner busy, a double-click on row 0 leaves the task in progress alone, while row 1
// goes on any column: a, b, c becomes a, c. When the runner is idle, row 0 is only waiting and is
// removed even from column 0.
void TaskPagesTest::runningDoubleClickRemovesAWaitingTask() {
    FilledWindow busy(true);
    TaskPage& page = busy.window->Page(TaskView::Running);
    DoubleClick(page, 0, 1);
    QCOMPARE(busy.Running(), (Order{"a", "b", "c"}));
    DoubleClick(page, 1, 4);
    QCOMPARE(busy.Running(), (Order{"a", "c"}));
    QCOMPARE(page.Model().rowCount(), 2);

    FilledWindow idle(false);
    DoubleClick(idle.window->Page(TaskView::Running), 0, 0);
    QCOMPARE(idle.Running(), (Order{"b", "c"}));
}

// Answers the next question box with the button.
void AnswerNextQuestion(QMessageBox::StandardButton button) {
    // Fires once after 50 ms and does not poll, so it must be set up right before the call that
    // opens the box. If no box is up by then, nothing is clicked.
    QTimer::singleShot(50, [button] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->button(button)->click();
        }
    });
}

// The task in progress is not removed from the list. Answering Yes only sets cancelTask and leaves
// a, b, c in place.
void TaskPagesTest::deleteCancelsTheTaskInProgressOrRemovesAnEntryAfterAskingFirst() {
    FilledWindow busy(true);
    Session& state = busy.window->State();
    TaskPage& running = busy.window->Page(TaskView::Running);
    AnswerNextQuestion(QMessageBox::No);
    running.DeleteRow(0);
    QVERIFY(!state.cancelTask);
    AnswerNextQuestion(QMessageBox::Yes);
    running.DeleteRow(0);
    QVERIFY(state.cancelTask);  // the runner ends the task and removes its files
    QCOMPARE(busy.Running(), (Order{"a", "b", "c"}));

    TaskPage& finished = busy.window->Page(TaskView::Finished);
    AnswerNextQuestion(QMessageBox::No);
    // Removing finished row 1 (f2) asks first. After Yes the entry is gone from the list, the page
    // and the task file at once.
    finished.DeleteRow(1);
    QCOMPARE(busy.Finished(), (Order{"f1", "f2"}));
    AnswerNextQuestion(QMessageBox::Yes);
    finished.DeleteRow(1);
    QCOMPARE(busy.Finished(), (Order{"f1"}));
    QCOMPARE(finished.Model().rowCount(), 1);
    TaskListsData saved;
    // The result of the read is not checked; an unread file leaves saved empty and fails the size
    // comparison.
    ReadTaskFile(TaskFilePath(state.programFolder), saved);
    QCOMPARE(saved.finishedTasks.size(), size_t{1});

    TaskPage& failed = busy.window->Page(TaskView::Failed);
    AnswerNextQuestion(QMessageBox::Yes);
    failed.DeleteRow(0);
    QCOMPARE(failed.Model().rowCount(), 0);
}

// The fixture is idle, and a double-click on any column of a failed row, here 5, moves it to the
// end of the running list.
void TaskPagesTest::failedDoubleClickQueuesAgainWithoutTheStamp() {
    FilledWindow fixture;
    // The page has to be visible before DoubleClick, or its cells have no valid rectangle.
    fixture.ShowPage(2);
    TaskPage& page = fixture.window->Page(TaskView::Failed);
    QTRY_VERIFY(page.isVisible());
    DoubleClick(page, 0, 5);
    QCOMPARE(fixture.Running(), (Order{"a", "b", "c", "e1"}));
    QCOMPARE(fixture.RunningBack().saveName, std::string("a(1)"));
    QCOMPARE(page.Model().rowCount(), 0);
    QCOMPARE(fixture.window->Page(TaskView::Running).Model().rowCount(), 4);
}

// Columns 0 and 1 queue the row again, 2 opens the video, 3 shows it in its folder, and 4 and 5 do
// nothing. openFile is recorded with the path and then the folder.
void TaskPagesTest::finishedDoubleClickActsByColumn_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("queued");
    QTest::addColumn<QString>("desktopCall");  // %1 stands for the save folder
    QTest::newRow("status column queues") << 0 << 0 << true << "";
    QTest::newRow("address column queues") << 0 << 1 << true << "";
    QTest::newRow("name opens the video") << 0 << 2 << false << "openFile %1/完成(09-12-31 23_05_07).mp4 %1";
    QTest::newRow("folder shows it") << 0 << 3 << false << "showInFolder %1/完成(09-12-31 23_05_07).mp4";
    QTest::newRow("no segments means flv") << 1 << 2 << false << "openFile %1/第二.flv %1";
    QTest::newRow("start time does nothing") << 0 << 4 << false << "";
    QTest::newRow("end time does nothing") << 0 << 5 << false << "";
}

void TaskPagesTest::finishedDoubleClickActsByColumn() {
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, queued);
    QFETCH(QString, desktopCall);
    FilledWindow fixture;
    fixture.ShowPage(1);
    TaskPage& page = fixture.window->Page(TaskView::Finished);
    QTRY_VERIFY(page.isVisible());
    // The time columns can lie past the 900-pixel width; scrolling brings the cell on screen for
    // DoubleClick's check.
    page.List().scrollTo(page.Model().index(row, column));
    DoubleClick(page, row, column);
    if (queued) {
        // A requeue takes f1 out of the finished list, adds it after c and keeps both part URLs.
        // Its name loses the stamp: "完成(09-12-31 23_05_07)" becomes "完成".
        QCOMPARE(fixture.Finished(), Order{"f2"});
        QCOMPARE(fixture.Running(), (Order{"a", "b", "c", "f1"}));
        const TaskRecord back = fixture.RunningBack();
        QCOMPARE(back.saveName, std::string("完成"));
        QCOMPARE(back.partUrls.size(), size_t{2});
    } else {
        QCOMPARE(fixture.Finished(), (Order{"f1", "f2"}));
        QCOMPARE(fixture.Running(), (Order{"a", "b", "c"}));
    }
    // The shell calls are recorded through RecordingShell; each row expects at most one.
    const std::vector<std::string> calls = fixture.log->Calls();
    if (desktopCall.isEmpty()) {
        QVERIFY(calls.empty());
    } else {
        QCOMPARE(calls, std::vector<std::string>{desktopCall.arg(fixture.folder.path()).toStdString()});
    }
}

// A download into MKV (or MP4) removed the joined FLV: the name and folder columns open the file that is there.
void TaskPagesTest::finishedPageOpensTheRemuxedVideo() {
    // An empty .mkv file with the task's name is enough. Both desktop calls then use it instead of
    // the .mp4 name that f1's parts would give.
    FilledWindow fixture;
    QFile video(QDir(fixture.folder.path()).filePath(QStringLiteral("完成(09-12-31 23_05_07).mkv")));
    QVERIFY(video.open(QIODevice::WriteOnly));
    video.close();
    fixture.ShowPage(1);
    TaskPage& page = fixture.window->Page(TaskView::Finished);
    QTRY_VERIFY(page.isVisible());
    DoubleClick(page, 0, 2);
    DoubleClick(page, 0, 3);
    const QString path = fixture.folder.path() + QStringLiteral("/完成(09-12-31 23_05_07).mkv");
    QCOMPARE(fixture.log->Calls(),
             (std::vector<std::string>{("openFile " + path + " " + fixture.folder.path()).toStdString(),
                                       ("showInFolder " + path).toStdString()}));
}

// Column 1 starts at 200 pixels. Resizing it on the running page writes 321 to the settings at
// once, and the finished page's header has the same width once it is shown.
void TaskPagesTest::columnWidthIsSharedAndStored() {
    FilledWindow fixture;
    QHeaderView* header = fixture.window->Page(TaskView::Running).List().horizontalHeader();
    QCOMPARE(header->sectionSize(1), 200);
    header->resizeSection(1, 321);
    QCOMPARE(fixture.window->State().settings.Get().columnWidths[1], 321);
    fixture.ShowPage(1);
    QTRY_COMPARE(fixture.window->Page(TaskView::Finished).List().horizontalHeader()->sectionSize(1), 321);
}

// With the runner busy, row 0 holds its place: Ctrl+Up from row 1 and Ctrl+Down from row 0 leave
// the order as it was, yet the selection still moves. An idle runner lets rows 0 and 1 swap. At
// either end nothing moves, and without Ctrl only the selection moves.
void TaskPagesTest::ctrlArrowsReorderWaitingTasks_data() {
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<int>("selectedAfter");
    const QStringList same{"a", "b", "c"};
    QTest::newRow("idle up from row 1") << false << 1 << int(Qt::Key_Up) << true << QStringList{"b", "a", "c"} << 0;
    QTest::newRow("idle down from row 0") << false << 0 << int(Qt::Key_Down) << true << QStringList{"b", "a", "c"} << 1;
    QTest::newRow("busy up from row 1") << true << 1 << int(Qt::Key_Up) << true << same << 0;
    QTest::newRow("busy up from row 2") << true << 2 << int(Qt::Key_Up) << true << QStringList{"a", "c", "b"} << 1;
    QTest::newRow("busy down from row 0") << true << 0 << int(Qt::Key_Down) << true << same << 1;
    QTest::newRow("busy down from row 1") << true << 1 << int(Qt::Key_Down) << true << QStringList{"a", "c", "b"} << 2;
    QTest::newRow("down from the last row") << false << 2 << int(Qt::Key_Down) << true << same << 2;
    QTest::newRow("up from the first row") << false << 0 << int(Qt::Key_Up) << true << same << 0;
    QTest::newRow("plain up moves the selection") << false << 2 << int(Qt::Key_Up) << false << same << 1;
    QTest::newRow("plain down moves the selection") << false << 0 << int(Qt::Key_Down) << false << same << 1;
}

void TaskPagesTest::ctrlArrowsReorderWaitingTasks() {
    QFETCH(bool, busy);
    QFETCH(int, selected);
    QFETCH(int, key);
    QFETCH(bool, ctrl);
    QFETCH(QStringList, order);
    QFETCH(int, selectedAfter);
    FilledWindow fixture(busy);
    TaskPage& page = fixture.window->Page(TaskView::Running);
    page.List().setFocus();
    // ClearAndSelect with Rows selects the whole row, which FirstSelectedRow then reports.
    page.List().selectionModel()->setCurrentIndex(page.Model().index(selected, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(&page.List(), static_cast<Qt::Key>(key), ctrl ? Qt::ControlModifier : Qt::NoModifier);
    Order expected;
    for (const QString& url : order) {
        expected.push_back(url.toStdString());
    }
    QCOMPARE(fixture.Running(), expected);
    // Checking the first cell proves the page shows the new order, not just the shared list.
    QCOMPARE(Cell(page, 0, 1).toStdString(), expected[0]);
    QCOMPARE(page.FirstSelectedRow(), selectedAfter);
}

// There are 203 running rows: a, b, c and then more0 to more199, so row 150 holds more147. Ctrl+Up
// swaps it up to 149 and scrolls that row into view even though the list was scrolled to the top.
// Ctrl+Down then swaps it back to 150.
void TaskPagesTest::ctrlUpScrollsAndCtrlDownFocuses() {
    FilledWindow fixture;
    Session& state = fixture.window->State();
    state.tasks.WithLock([&](TaskListsData& data) {
        for (int i = 0; i < 200; ++i) {
            data.runningTasks.push_back(fixture.Task("more" + std::to_string(i)));
        }
    });
    fixture.window->RefreshTaskView(TaskView::Running);
    TaskPage& page = fixture.window->Page(TaskView::Running);
    QTableView& list = page.List();
    list.setFocus();
    list.selectRow(150);
    list.scrollToTop();
    QTest::keyClick(&list, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(page.FirstSelectedRow(), 149);
    QVERIFY(list.viewport()->rect().contains(list.visualRect(page.Model().index(149, 1))));
    QVERIFY(list.hasFocus());

    QTest::keyClick(&list, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(page.FirstSelectedRow(), 150);
    QCOMPARE(list.currentIndex().row(), 150);
    // A move is not a commit: the order reaches the task file with the next save.
    QCOMPARE(state.tasks.WithLock([](TaskListsData& data) { return data.runningTasks[150].pageUrl; }),
             std::string("more147"));
}

// Each row names what happens between the question and the answer: nothing, the task finishes, it
// fails, or all its files are already whole. It also gives whether the cancel is kept and the text
// of the follow-up box, if any.
void TaskPagesTest::lateCancelSaysWhatBecameOfTheTask_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("told");
    QTest::newRow("still downloading") << "nothing" << true << QString();
    QTest::newRow("finished") << "finished" << false << QStringLiteral("任务已经完成，不需要取消。");
    QTest::newRow("failed") << "failed" << false << QStringLiteral("任务已经结束（出错未完成），不需要取消。");
    QTest::newRow("only the remux left") << "whole" << true
                                         << QStringLiteral(
                                                "任务已经完成，视频和字幕都已保存；只停止了格式转换，原来的视频保留。");
}

// The task in progress ends while the question is up.
void TaskPagesTest::lateCancelSaysWhatBecameOfTheTask() {
    QFETCH(QString, meanwhile);
    QFETCH(bool, cancelled);
    QFETCH(QString, told);
    FilledWindow busy(true);
    Session& state = busy.window->State();
    QString told_;
    // The follow-up WhenBoxOpens is started inside meanwhile, before Yes is clicked, so its timer
    // is polling when the second box opens. When told is empty, no second box is expected and
    // told_ stays empty.
    WhenBoxOpens(nullptr, QMessageBox::Yes, [&] {
        // A fresh record for "a" stands for the task in progress when it is moved to the finished
        // or failed list.
        TaskRecord a = busy.Task("a");
        if (meanwhile == QStringLiteral("finished")) {
            state.tasks.FinishRunning(a);
        } else if (meanwhile == QStringLiteral("failed")) {
            state.tasks.FailRunning(a);
        } else if (meanwhile == QStringLiteral("whole")) {
            state.taskFilesWhole = true;
        }
        if (!told.isEmpty()) {
            WhenBoxOpens(&told_, QMessageBox::Ok);
        }
    });
    busy.window->Page(TaskView::Running).DeleteRow(0);
    QCOMPARE(bool(state.cancelTask), cancelled);
    QCOMPARE(told_, told);
}

void TaskPagesTest::failureReasonSurvivesARestart_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("the step says why") << "message" << QStringLiteral("服务器拒绝了连接");
    QTest::newRow("the log says why") << "log" << QStringLiteral("分段下载不完整");
    // A full disk is named in Chinese before the file's own message.
    QTest::newRow("a fault") << "fault" << QStringLiteral("磁盘已满：cannot open file x.flv: No space left on device");
}

// A task fails through the window's runner; its reason shows on the failed page, survives a restart beside the
// task file (which stays as written), its log can be shown, and 重新下载 queues it again.
void TaskPagesTest::failureReasonSurvivesARestart() {
    // The first window runs the queue and is destroyed at the end of the block. The second window,
    // opened on the same program folder, has only the files on disk to go by.
    QFETCH(QString, how);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const std::string programFolder = folder.path().toStdString();
    // No request reaches this address, because the failing steps never read their URLs.
    const QString url = QStringLiteral("http://127.0.0.1:8790/v/av1001/");
    {
        auto log = std::make_shared<ActionLog>();
        CQuorbelDlg window(programFolder, SiteConfig{}, RecordingActions(log), RecordingShell(log));
        TaskRecord task;
        task.pageUrl = url.toStdString();
        task.saveName = "第一";
        task.saveFolder = programFolder;
        task.partUrls = {"http://127.0.0.1:8790/s/0.flv"};
        window.State().tasks.AppendRunning(task);
        // The fault's box has no owner, so it is found by object name among the top-level widgets
        // rather than as the active modal widget. Clicking OK lets the runner go on.
        if (how == QStringLiteral("fault")) {
            // The fault's box without owner waits for its OK.
            auto* poll = new QTimer;
            QObject::connect(poll, &QTimer::timeout, [poll] {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    if (widget->objectName() == QStringLiteral("ownerlessMessageBox") && widget->isVisible()) {
                        poll->stop();
                        poll->deleteLater();
                        static_cast<QMessageBox*>(widget)->button(QMessageBox::Ok)->click();
                        return;
                    }
                }
            });
            poll->start(10);
        }
        // The queue has run to its end when this returns, so the failed page can be checked at
        // once.
        RunTaskQueue(window.State(), FailingSteps(how));
        TaskPage& failed = window.Page(TaskView::Failed);
        QCOMPARE(failed.Model().rowCount(), 1);
        // The name column's tooltip ends with the reason.
        QVERIFY(failed.Model().data(failed.Model().index(0, 2), Qt::ToolTipRole).toString().endsWith(reason));
        window.reject();
    }
    // The task file is the written one; the reason is in a file of its own.
    QVERIFY(TaskFileAsWritten(programFolder));
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("tivok.task.notes"))));

    auto log = std::make_shared<ActionLog>();
    CQuorbelDlg window(programFolder, SiteConfig{}, RecordingActions(log), RecordingShell(log));
    TaskPage& failed = ShowPage(window, TaskView::Failed);
    QTRY_VERIFY(failed.isVisible());
    // The address column's tooltip is the URL, a newline, the reason label and the reason.
    const QString tip = failed.Model().data(failed.Model().index(0, 1), Qt::ToolTipRole).toString();
    QCOMPARE(tip, url + QStringLiteral("\n失败原因：") + reason);

    // The log text starts with the reason line, contains the task's start header and the download
    // line, and ends with the line marking the task as not finished. The \r\n written by the steps
    // reads back as \n.
    const QString shown = ShownLog(failed, 0);
    QVERIFY2(shown.startsWith(QStringLiteral("失败原因：") + reason), qPrintable(shown));
    QVERIFY(shown.contains(QStringLiteral("=======") + url + QStringLiteral(" start=======")));
    QVERIFY(shown.contains(QStringLiteral("下载第1段视频")));
    QVERIFY(shown.endsWith(QStringLiteral("任务没有完成！\n")));

    // Queueing again empties the failed page. With no failed task left, closing the window leaves
    // no notes file.
    TriggerMenuEntry(failed, 0, "downloadAgainAction");
    QTRY_COMPARE(failed.Model().rowCount(), 0);
    const std::vector<std::string> running =
        window.State().tasks.WithLock([](TaskListsData& data) { return Urls(data.runningTasks); });
    QCOMPARE(running, std::vector<std::string>{url.toStdString()});
    window.reject();
    // No failed task, no notes.
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("tivok.task.notes"))));
}

// A finished task's log survives a restart beside the task file (which stays as written) and is shown from the
// finished page's menu; removing the entry takes its log with it.
void TaskPagesTest::finishedTaskLogSurvivesARestart() {
    QTemporaryDir folder;
    const std::string programFolder = folder.path().toStdString();
    const QString url = QStringLiteral("http://127.0.0.1:8790/v/av1002/");
    // Starts from the failing steps so resolve and convert stay as they are; only download is
    // swapped for one that logs a line and succeeds.
    TaskSteps steps = FailingSteps(QStringLiteral("message"));
    steps.download = [](const StepContext& context, TaskRun&) {
        context.reporting.AppendLog("下载第1段视频\r\n");
        return Outcome::Success();
    };
    {
        auto log = std::make_shared<ActionLog>();
        CQuorbelDlg window(programFolder, SiteConfig{}, RecordingActions(log), RecordingShell(log));
        TaskRecord task;
        task.pageUrl = url.toStdString();
        task.saveName = "第二";
        task.saveFolder = programFolder;
        task.partUrls = {"http://127.0.0.1:8790/s/0.flv"};
        window.State().tasks.AppendRunning(task);
        RunTaskQueue(window.State(), steps);
        QCOMPARE(window.Page(TaskView::Finished).Model().rowCount(), 1);
        window.reject();
    }
    QVERIFY(TaskFileAsWritten(programFolder));
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("tivok.task.notes"))));

    auto log = std::make_shared<ActionLog>();
    CQuorbelDlg window(programFolder, SiteConfig{}, RecordingActions(log), RecordingShell(log));
    TaskPage& finished = ShowPage(window, TaskView::Finished);
    QTRY_VERIFY(finished.isVisible());
    const QString shown = ShownLog(finished, 0);
    // A finished task's log starts with the start header and its first line, and it has neither a
    // reason nor the not-finished line.
    QVERIFY2(shown.startsWith(QStringLiteral("=======") + url + QStringLiteral(" start=======\n下载第1段视频\n")),
             qPrintable(shown));
    QVERIFY2(!shown.contains(QStringLiteral("失败原因")) && !shown.contains(QStringLiteral("任务没有完成")),
             qPrintable(shown));

    // Removing the entry asks first, so the answer is set up before the menu entry is triggered.
    // Once the entry is gone, so is the notes file.
    WhenBoxOpens(nullptr, QMessageBox::Yes);
    TriggerMenuEntry(finished, 0, "removeEntryAction");
    QTRY_COMPARE(finished.Model().rowCount(), 0);
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("tivok.task.notes"))));
    window.reject();
}

// Creates the application object the widgets need and runs the private slots in the order they are
// declared.
QTEST_MAIN(TaskPagesTest)
#include "task_pages_test.moc"
