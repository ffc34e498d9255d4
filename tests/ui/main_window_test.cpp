// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <thread>

#include "find_widget.h"
#include "platform/paths.h"
#include "ui/address_edit.h"
#include "ui/task_pages.h"
#include "window_fixture.h"

using namespace quorbel;
using namespace quorbel::testing;

namespace {

// Returns the first visible top-level widget with this object name, or null. A box without an
// owner is not a child of the window, so Find cannot reach it.
QWidget* TopLevel(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(name) && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// Clicks the centre of the tab on the tab bar, so the switch goes through the bar's mouse handling
// as a user's click would, rather than through setCurrentIndex.
void ClickTab(CQuorbelDlg& window, int index) {
    QTabBar* bar = Find<QTabWidget>(&window, ControlName(ControlId::TabControl))->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

}  // namespace

// Each slot builds its own WindowFixture and log, so recorded calls start empty in every test.
class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void layoutFollowsTheClientSize_data();
    void layoutFollowsTheClientSize();
    void narrowWindowPlacesAddLeftOfItsColumn();
    void windowKeepsItsMinimumSize();
    void tabsShowTheirPageAndEnableUpdateOnFinished();
    void enterInTheAddressBoxStartsTheDownloads();
    void refusedAddressStartsNoRunner();
    void droppedPageAddressesAreAdded();
    void addressBoxCopiesUserEditsToTheClipboard();
    void ownerlessBoxFromAWorkerLeavesTheWindowUsable();
    void workerRequestsRunOnTheGuiThread();
    void speedDisplayShowsTheTick();
    void aboutBoxFromTheBannerMenu();
    void closingSavesSettingsAndTasksForTheNextStart();
};

void MainWindowTest::layoutFollowsTheClientSize_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("expected");
    // The worked example for a client area of 600 x 500 (T = 311).
    QTest::newRow("banner") << ControlName(ControlId::Banner) << QRect(178, 0, 244, 61);
    QTest::newRow("settings") << ControlName(ControlId::SettingsButton) << QRect(537, 13, 50, 22);
    QTest::newRow("tabs") << ControlName(ControlId::TabControl) << QRect(13, 61, 574, 250);
    QTest::newRow("add") << ControlName(ControlId::AddButton) << QRect(55, 316, 120, 22);
    QTest::newRow("join") << ControlName(ControlId::JoinButton) << QRect(217, 316, 120, 22);
    QTest::newRow("update") << ControlName(ControlId::UpdateSubtitlesButton) << QRect(342, 316, 120, 22);
    QTest::newRow("convert") << ControlName(ControlId::ConvertLocalButton) << QRect(467, 316, 120, 22);
    QTest::newRow("label") << "addressLabel" << QRect(13, 343, 50, 22);
    // The address box runs from 68 to 462, ending 5 pixels before Start at 467.
    QTest::newRow("address") << ControlName(ControlId::AddressBox) << QRect(68, 343, 394, 22);
    QTest::newRow("start") << ControlName(ControlId::StartButton) << QRect(467, 343, 120, 22);
    QTest::newRow("log") << ControlName(ControlId::LogBox) << QRect(13, 370, 574, 75);
    QTest::newRow("status") << ControlName(ControlId::StatusLine) << QRect(13, 450, 574, 22);
    QTest::newRow("progress") << ControlName(ControlId::ProgressBar) << QRect(13, 477, 469, 10);
    QTest::newRow("speed") << ControlName(ControlId::SpeedDisplay) << QRect(487, 477, 100, 10);
}

void MainWindowTest::layoutFollowsTheClientSize() {
    QFETCH(QString, name);
    QFETCH(QRect, expected);
    WindowFixture fixture;
    fixture.window->show();
    // Resizing away first makes the 600 x 500 request a real size change, so the layout runs for
    // it whatever size the window opened at.
    fixture.window->resize(700, 600);
    fixture.window->resize(600, 500);
    // The window system applies a resize later, so the size is polled before any geometry is read.
    QTRY_COMPARE(fixture.window->size(), QSize(600, 500));
    QCOMPARE(Find(fixture.window.get(), name)->geometry(), expected);
}

void MainWindowTest::narrowWindowPlacesAddLeftOfItsColumn() {
    // (500 - 516) / 2 truncates to -8, so Add sits at 5.
    for (const ControlPlace& place : LayoutPlan(500, 500)) {
        if (place.objectName == ControlName(ControlId::AddButton)) {
            QCOMPARE(place.rect, QRect(5, 316, 120, 22));
            return;
        }
    }
    // Reached only when the plan holds no place named after the Add button.
    QFAIL("no place for the Add button");
}

void MainWindowTest::windowKeepsItsMinimumSize() {
    WindowFixture fixture;
    fixture.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
    fixture.window->resize(300, 200);
    // The frame geometry includes the window decorations. The request for 300 x 200 must not
    // shrink the window below 573 x 492.
    const QSize frame = fixture.window->frameGeometry().size();
    QVERIFY2(frame.width() >= 573 && frame.height() >= 492,
             qPrintable(QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height())));
}

// Index 0 is running, 1 finished and 2 failed. The update button is enabled only while the
// finished page is shown, and this is checked in both directions of each switch.
void MainWindowTest::tabsShowTheirPageAndEnableUpdateOnFinished() {
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* update = Find<QPushButton>(&window, ControlName(ControlId::UpdateSubtitlesButton));
    QVERIFY(!update->isEnabled());
    QVERIFY(window.Page(TaskView::Running).isVisible());

    ClickTab(window, 1);
    QTRY_VERIFY(window.Page(TaskView::Finished).isVisible());
    QVERIFY(!window.Page(TaskView::Running).isVisible());
    QVERIFY(update->isEnabled());
    QTest::mouseClick(update, Qt::LeftButton);
    // One click must log exactly one updateSubtitles call.
    QCOMPARE(fixture.log->Calls(), std::vector<std::string>{"updateSubtitles"});

    ClickTab(window, 2);
    QTRY_VERIFY(window.Page(TaskView::Failed).isVisible());
    QVERIFY(!update->isEnabled());
    ClickTab(window, 1);
    QTRY_VERIFY(update->isEnabled());
    ClickTab(window, 0);
    QTRY_VERIFY(window.Page(TaskView::Running).isVisible());
    QVERIFY(!update->isEnabled());
}

void MainWindowTest::enterInTheAddressBoxStartsTheDownloads() {
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* address = Find<QLineEdit>(&window, ControlName(ControlId::AddressBox));
    address->setText(QStringLiteral("http://127.0.0.1:8790/v/av1002/"));
    address->setFocus();
    QTest::keyClick(address, Qt::Key_Return);
    // Return uses the typed address rather than the sample page, and then runs the queue.
    QCOMPARE(fixture.log->Calls(),
             (std::vector<std::string>{"startDownloads http://127.0.0.1:8790/v/av1002/", "runTaskQueue"}));
}

void MainWindowTest::refusedAddressStartsNoRunner() {
    WindowFixture fixture;
    // With startDownloads refusing the address, only that one call may be logged and runTaskQueue
    // must not follow.
    fixture.log->startDownloadsResult = false;
    fixture.window->show();
    QTest::mouseClick(Find<QPushButton>(fixture.window.get(), ControlName(ControlId::StartButton)), Qt::LeftButton);
    QCOMPARE(fixture.log->Calls().size(), size_t{1});
}

// A browser drops links, an editor lines of text; what holds a page address goes through Add, and nothing is taken
// while an Add still runs.
void MainWindowTest::droppedPageAddressesAreAdded() {
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* add = Find<QPushButton>(&window, ControlName(ControlId::AddButton));
    // A drop is sent only when the drag enter is accepted. The result is whether the window
    // accepted the drop itself.
    auto drop = [&](QMimeData& data) {
        QDragEnterEvent enter(QPoint(20, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        if (!enter.isAccepted()) {
            return false;
        }
        QDropEvent dropped(QPointF(20, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &dropped);
        return dropped.isAccepted();
    };

    QMimeData links;
    // Only the http page goes to Add; the file URL does not appear in the logged call.
    links.setUrls({QUrl(QStringLiteral("http://site/v/1/")), QUrl(QStringLiteral("file:///tmp/a.xml"))});
    QVERIFY(drop(links));
    QCOMPARE(fixture.log->Calls().back(), std::string("addTasks http://site/v/1/"));
    QVERIFY(!add->isEnabled());  // held until intake gives it back
    // While Add is disabled the drop is refused, and the call count checked at the end confirms
    // that nothing new was logged.
    QVERIFY(!drop(links));

    // Re-enabling Add lets the next drop through.
    add->setEnabled(true);
    QMimeData lines;
    lines.setText(QStringLiteral("pages:\n http://site/v/2 \nhttp://site/v/3"));
    QVERIFY(drop(lines));
    QCOMPARE(fixture.log->Calls().back(), std::string("addTasks http://site/v/2 http://site/v/3"));

    add->setEnabled(true);
    QMimeData noPage;
    noPage.setText(QStringLiteral("no page here"));
    QVERIFY(!drop(noPage));
    // The log still holds only the two addTasks calls, so the text without a page added nothing.
    QCOMPARE(fixture.log->Calls().size(), size_t{2});
}

void MainWindowTest::addressBoxCopiesUserEditsToTheClipboard() {
    // The clipboard is set before the window exists, so the check at start-up can show that the
    // window did not overwrite it.
    QApplication::clipboard()->setText(QStringLiteral("copied elsewhere"));
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* address = Find<CAddressEdit>(&window, ControlName(ControlId::AddressBox));
    // The sample address set at start-up is not the user's edit.
    QCOMPARE(address->text(), QStringLiteral(QUORBEL_SAMPLE_PAGE));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("copied elsewhere"));

    Find(&window, ControlName(ControlId::AddButton))->setFocus();
    // The first click into the unfocused box selects all of its text; a second click clears that
    // selection.
    QTest::mouseClick(address, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(address->selectedText(), address->text());
    QTest::mouseClick(address, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(!address->hasSelectedText());

    address->selectAll();
    // Each edit by the user copies the whole box: abc, then ab after Backspace at the end, then an
    // empty text after deleting everything.
    QTest::keyClicks(address, QStringLiteral("abc"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("abc"));
    address->end(false);
    QTest::keyClick(address, Qt::Key_Backspace);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ab"));
    address->selectAll();
    QTest::keyClick(address, Qt::Key_Delete);
    QCOMPARE(QApplication::clipboard()->text(), QString());

    // A text set by the program is not copied, so the clipboard stays empty.
    address->setText(QStringLiteral("set by the program"));
    QCOMPARE(QApplication::clipboard()->text(), QString());
}

void MainWindowTest::ownerlessBoxFromAWorkerLeavesTheWindowUsable() {
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The value -1 means the worker's ShowMessage call has not returned yet.
    std::atomic<int> answer{-1};
    std::thread worker([&] {
        answer =
            static_cast<int>(window.ShowMessage("视频文件已存在", "", MessageButtons::OkCancel, MessageOwner::NoOwner));
    });
    // The box is created asynchronously, so the test polls until it appears as a top-level widget.
    QTRY_VERIFY(TopLevel("ownerlessMessageBox") != nullptr);
    auto* box = static_cast<QMessageBox*>(TopLevel("ownerlessMessageBox"));
    QCOMPARE(box->windowTitle(), QString::fromStdString(ApplicationName()));
    QCOMPARE(box->text(), QStringLiteral("视频文件已存在"));

    // The window still takes clicks while the worker waits.
    ClickTab(window, 1);
    QTRY_VERIFY(Find(&window, ControlName(ControlId::UpdateSubtitlesButton))->isEnabled());
    QTest::mouseClick(Find<QPushButton>(&window, ControlName(ControlId::UpdateSubtitlesButton)), Qt::LeftButton);
    QCOMPARE(fixture.log->Calls(), std::vector<std::string>{"updateSubtitles"});
    // The window handled a click and logged it while the box stayed unanswered.
    QCOMPARE(answer.load(), -1);

    QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
    // Cancel in the box becomes the worker's return value. The worker is joined only after that
    // value has arrived.
    QTRY_COMPARE(answer.load(), static_cast<int>(MessageAnswer::Cancel));
    worker.join();
}

void MainWindowTest::workerRequestsRunOnTheGuiThread() {
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    window.show();
    Session& state = window.State();
    std::atomic<bool> done{false};
    // The worker calls the state and the window from its own thread. QTRY_VERIFY keeps the GUI
    // event loop turning meanwhile, which any request handed over to the GUI thread needs.
    std::thread worker([&] {
        state.tasks.AppendRunning(fixture.Task("http://a/1"));
        window.RefreshTaskView(TaskView::Running);
        state.reporting.AppendLog("第一行\r\n");
        state.reporting.AppendLog("第二行\r\n");
        state.reporting.SetStatusText("正在下载");
        state.reporting.SetProgress(42);
        state.reporting.EnableControl(ControlId::SettingsButton, false);
        window.SetCaption("任务 1");
        // done becomes true only after the address box's text has come back to the worker and
        // equals the sample page.
        done = window.AddressBoxText() == QUORBEL_SAMPLE_PAGE;
    });
    QTRY_VERIFY(done.load());
    worker.join();
    QCOMPARE(window.Page(TaskView::Running).Model().rowCount(), 1);
    QCOMPARE(Find<QPlainTextEdit>(&window, ControlName(ControlId::LogBox))->toPlainText(),
             QStringLiteral("第一行\n第二行\n"));
    QCOMPARE(Find<QLineEdit>(&window, ControlName(ControlId::StatusLine))->text(), QStringLiteral("正在下载"));
    QVERIFY(!Find(&window, ControlName(ControlId::SettingsButton))->isEnabled());
    QCOMPARE(window.windowTitle(), QStringLiteral("任务 1"));
}

void MainWindowTest::speedDisplayShowsTheTick() {
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    window.StartSpeedTimer();
    // 2048 bytes within one tick are shown as 2048 / 1024 = 2.00 KB/s; the text is polled for up
    // to 3 seconds.
    window.State().reporting.AddReceivedBytes(2048);
    QTRY_COMPARE_WITH_TIMEOUT(Find<QLineEdit>(&window, ControlName(ControlId::SpeedDisplay))->text(),
                              QStringLiteral("2.00KB/s"), 3000);
    window.StopSpeedTimer();
    // A speed shown after the run has ended would be a speed that is no longer.
    QCOMPARE(Find<QLineEdit>(&window, ControlName(ControlId::SpeedDisplay))->text(), QString());
}

void MainWindowTest::aboutBoxFromTheBannerMenu() {
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    window.show();
    QWidget* banner = Find(&window, ControlName(ControlId::Banner));
    // The about box is reachable only through the banner's context menu, which holds exactly one
    // action.
    QCOMPARE(banner->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(banner->actions().size(), 1);
    QAction* about = banner->actions().front();
    QCOMPARE(about->text(), QStringLiteral("关于 Quorbel(&A)..."));
    QString caption;
    // The about box is modal, so trigger blocks. The zero-delay timer runs inside its loop, reads
    // the title and closes the box.
    QTimer::singleShot(0, [&caption] {
        QWidget* box = QApplication::activeModalWidget();
        if (box != nullptr) {
            caption = box->windowTitle();
            box->close();
        }
    });
    about->trigger();
    QCOMPARE(caption, QStringLiteral("关于 Quorbel"));
}

void MainWindowTest::closingSavesSettingsAndTasksForTheNextStart() {
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A width of 321 for column 1 is set on the running list and is later expected on the finished
    // list of the next window.
    window.Page(TaskView::Running).List().horizontalHeader()->resizeSection(1, 321);
    window.State().tasks.AppendRunning(fixture.Task("http://127.0.0.1:8790/v/av1003/"));
    // Esc never ends the window; its close box does, and saves.
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(window.isVisible());
    window.close();
    QVERIFY(!window.isVisible());

    // A second window built on the same folder reads what the first one saved when it closed: the
    // column width, its use on the other list, and the task that was still running.
    CQuorbelDlg again(fixture.folder.path().toStdString(), SiteConfig{}, RecordingActions(fixture.log),
                      RecordingShell(fixture.log));
    QCOMPARE(again.State().settings.Get().columnWidths[1], 321);
    QCOMPARE(again.Page(TaskView::Finished).List().horizontalHeader()->sectionSize(1), 321);
    QCOMPARE(again.Page(TaskView::Running).Model().rowCount(), 1);
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
