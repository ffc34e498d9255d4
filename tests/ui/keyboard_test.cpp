// SPDX-License-Identifier: GPL-3.0-or-later
// Every control of the main window is reached with Tab in reading order, every main button has a key named in its
// tooltip (and keeps its text), Ctrl+L goes to the address box and Delete removes a waiting task; Enter in a dialog
// takes OK unless Cancel has the focus.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "find_widget.h"
#include "ui/about_dlg.h"
#include "ui/config_dialog.h"
#include "ui/download_options_dialog.h"
#include "ui/file_name_confirm_dialog.h"
#include "ui/flv_sub_join_dialog.h"
#include "ui/layout_dialog.h"
#include "ui/task_pages.h"
#include "window_fixture.h"

using namespace quorbel;
using namespace quorbel::testing;

namespace {

// The named control that has the focus: the tab bar stands for its tab control.
QString FocusName() {
    QWidget* focus = QApplication::focusWidget();
    // When nothing holds the focus, the placeholder name lets a comparison of names fail with a
    // readable value rather than dereference a null widget.
    if (focus == nullptr) {
        return QStringLiteral("(none)");
    }
    if (qobject_cast<QTabBar*>(focus) != nullptr) {
        focus = focus->parentWidget();
    }
    return focus->objectName();
}

// Presses Tab, or Shift+Tab when modifiers is Qt::ShiftModifier, steps times, and records the
// focused name after each press. Each press goes to whichever widget holds the focus at that
// moment, so some widget must already have the focus before the walk starts. The whole path is
// returned so that a single comparison shows every step of a wrong order.
QStringList WalkFocus(QWidget& window, Qt::KeyboardModifiers modifiers, int steps) {
    QStringList names;
    for (int i = 0; i < steps; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        names << FocusName();
    }
    Q_UNUSED(window);
    return names;
}

// QTest key clicks move the focus only inside the active window, so every test waits here for
// activation. A failed QVERIFY returns from this helper only, so the calling test goes on and
// records the failure.
void ShowActive(QWidget& window) {
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

}  // namespace

// Each slot builds its own WindowFixture, so no window, task or log carries over from one slot to
// the next.
class KeyboardTest : public QObject {
    Q_OBJECT
  private slots:
    void tabWalksEveryControlInReadingOrder();
    void mainButtonsKeepTheirTextsAndAnswerTheirKeys();
    void ctrlLGoesToTheAddressBox();
    void deleteRemovesAWaitingTaskButNotTheOneInProgress();
    void joinDialogKeysMoveAndRemoveTheSelectedVideo();
    void everyButtonHasATooltip();
    void enterTakesOkUnlessCancelHasTheFocus();
    void returnOnATaskListDoesNotStart();
};

void KeyboardTest::tabWalksEveryControlInReadingOrder() {
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    // Rows in the list: a list that walks its cells with Tab would keep the focus.
    window.State().tasks.AppendRunning(fixture.Task("http://127.0.0.1:8790/v/av1001/"));
    window.State().tasks.AppendRunning(fixture.Task("http://127.0.0.1:8790/v/av1002/"));
    // The appended tasks reach the running page's model only through this refresh, so it must come
    // before the window is shown.
    window.RefreshTaskView(TaskView::Running);
    ShowActive(window);
    // The walk starts on the last control in the order, so the first Tab wraps to the tab control.
    // Nine presses over the nine names end back on Settings, which is where the backward walk
    // starts.
    Find(&window, ControlName(ControlId::SettingsButton))->setFocus();

    // "更新字幕" is disabled while the running page is shown.
    const QStringList running = {ControlName(ControlId::TabControl),         ControlName(TaskListId::Running),
                                 ControlName(ControlId::AddButton),          ControlName(ControlId::JoinButton),
                                 ControlName(ControlId::ConvertLocalButton), ControlName(ControlId::AddressBox),
                                 ControlName(ControlId::StartButton),        ControlName(ControlId::LogBox),
                                 ControlName(ControlId::SettingsButton)};
    QCOMPARE(WalkFocus(window, Qt::NoModifier, int(running.size())), running);
    // Worked backward walk: reversing gives Settings, Log, Start, Address, Convert, Join, Add,
    // running list, tab control. Settings is dropped from the front because the focus already sits
    // there, and it is appended at the end because Shift+Tab from the tab control wraps back to
    // it. That also makes nine presses.
    QStringList backwards = running;
    std::reverse(backwards.begin(), backwards.end());
    backwards.removeFirst();
    backwards << ControlName(ControlId::SettingsButton);
    QCOMPARE(WalkFocus(window, Qt::ShiftModifier, int(backwards.size())), backwards);

    // Index 1 is the finished page, where the update button is enabled. It therefore joins the
    // order between Join and Convert, which gives ten names.
    Find<QTabWidget>(&window, ControlName(ControlId::TabControl))->setCurrentIndex(1);
    Find(&window, ControlName(ControlId::SettingsButton))->setFocus();
    const QStringList finished = {ControlName(ControlId::TabControl),
                                  ControlName(TaskListId::Finished),
                                  ControlName(ControlId::AddButton),
                                  ControlName(ControlId::JoinButton),
                                  ControlName(ControlId::UpdateSubtitlesButton),
                                  ControlName(ControlId::ConvertLocalButton),
                                  ControlName(ControlId::AddressBox),
                                  ControlName(ControlId::StartButton),
                                  ControlName(ControlId::LogBox),
                                  ControlName(ControlId::SettingsButton)};
    QCOMPARE(WalkFocus(window, Qt::NoModifier, int(finished.size())), finished);
}

void KeyboardTest::mainButtonsKeepTheirTextsAndAnswerTheirKeys() {
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    ShowActive(window);
    // Each row holds the control name, the exact UTF-8 text the button must keep, and the key that
    // must appear somewhere in its tooltip.
    const struct {
        QString name;
        const char* text;
        const char* key;
    } buttons[] = {{ControlName(ControlId::SettingsButton), "设置", "Alt+S"},
                   {ControlName(ControlId::AddButton), "↑添加↑", "Alt+A"},
                   {ControlName(ControlId::JoinButton), "连接本地视频字幕", "Alt+J"},
                   {ControlName(ControlId::UpdateSubtitlesButton), "更新字幕", "Alt+U"},
                   {ControlName(ControlId::ConvertLocalButton), "仅转换本地字幕", "Alt+C"},
                   {ControlName(ControlId::StartButton), "开始下载", "Alt+D"}};
    for (const auto& b : buttons) {
        auto* button = Find<QPushButton>(&window, b.name);
        QCOMPARE(button->text(), QString::fromUtf8(b.text));
        // On a failure the message prints the tooltip as it actually is.
        QVERIFY2(button->toolTip().contains(QLatin1String(b.key)), qPrintable(button->toolTip()));
    }

    // Alt+D starts the downloads from the address box, which holds the sample page from start-up.
    // That logs two calls: startDownloads with the page, then runTaskQueue.
    QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
    QTest::keyClick(&window, Qt::Key_U, Qt::AltModifier);  // disabled on the running page: nothing
    // Switching to the finished page enables the update button, so this second Alt+U is logged
    // while the first one is not.
    Find<QTabWidget>(&window, ControlName(ControlId::TabControl))->setCurrentIndex(1);
    QTest::keyClick(&window, Qt::Key_U, Qt::AltModifier);
    QTest::keyClick(&window, Qt::Key_C, Qt::AltModifier);
    QTest::keyClick(&window, Qt::Key_A, Qt::AltModifier);
    // Five entries come from four effective keys: Alt+D gives two, and Alt+U, Alt+C and Alt+A give
    // one each, in the order pressed.
    QCOMPARE(fixture.log->Calls(),
             (std::vector<std::string>{"startDownloads " QUORBEL_SAMPLE_PAGE, "runTaskQueue", "updateSubtitles",
                                       "queueLocalFiles", "addTaskFromClipboard"}));

    QString caption;
    // The settings dialog is modal, so the key click does not return until the dialog closes. A
    // zero-delay timer that is armed beforehand fires inside the dialog's own event loop, records
    // its title and closes it.
    QTimer::singleShot(0, [&caption] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            caption = dialog->windowTitle();
            dialog->close();
        }
    });
    QTest::keyClick(&window, Qt::Key_S, Qt::AltModifier);
    QCOMPARE(caption, QStringLiteral("设置"));

    caption.clear();
    // The modal dialog took the activation, so the window has to be made active again before F1
    // can reach it.
    ShowActive(window);
    QTimer::singleShot(0, [&caption] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            caption = dialog->windowTitle();
            dialog->close();
        }
    });
    QTest::keyClick(&window, Qt::Key_F1);
    QCOMPARE(caption, QStringLiteral("关于 Quorbel"));
}

void KeyboardTest::ctrlLGoesToTheAddressBox() {
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    ShowActive(window);
    // The focus starts away from the address box, so Ctrl+L itself has to move it there.
    Find(&window, ControlName(ControlId::SettingsButton))->setFocus();
    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
    auto* address = Find<QLineEdit>(&window, ControlName(ControlId::AddressBox));
    // The focus change may arrive through queued events, so the comparison is retried.
    QTRY_COMPARE(FocusName(), ControlName(ControlId::AddressBox));
    // The whole text is selected, so typing after Ctrl+L replaces the address.
    QCOMPARE(address->selectedText(), address->text());
}

void KeyboardTest::deleteRemovesAWaitingTaskButNotTheOneInProgress() {
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    for (const char* page : {"http://a/1", "http://a/2", "http://a/3"}) {
        window.State().tasks.AppendRunning(fixture.Task(page));
    }
    // Setting runnerBusy under the task lists' lock makes row 0 the task in progress, which is
    // what the first Delete below relies on.
    window.State().tasks.WithLock([](TaskListsData& data) { data.runnerBusy = true; });
    window.RefreshTaskView(TaskView::Running);
    ShowActive(window);
    QTableView& list = window.Page(TaskView::Running).List();
    list.setFocus();

    // On the task in progress Delete offers to cancel it; No leaves it running.
    list.selectRow(0);
    // Delete on the task in progress opens a modal box and blocks the key click. This timer, armed
    // first, answers No once the box is up. If no box appears, the timer does nothing, and the row
    // count then decides the result.
    QTimer::singleShot(100, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->button(QMessageBox::No)->click();
        }
    });
    QTest::keyClick(&list, Qt::Key_Delete);
    QCOMPARE(window.Page(TaskView::Running).Model().rowCount(), 3);
    QVERIFY(!window.State().cancelTask);

    ShowActive(window);  // the box was the active window
    list.setFocus();

    // Row 2 is a waiting task, so Delete removes it without asking.
    list.selectRow(2);
    QTest::keyClick(&list, Qt::Key_Delete);
    QCOMPARE(window.Page(TaskView::Running).Model().rowCount(), 2);
    // The running list is read under the lock, and only the page addresses are copied out. This
    // confirms that the last task went and that the first two stayed in order.
    const auto urls = window.State().tasks.WithLock([](TaskListsData& data) {
        std::vector<std::string> pages;
        for (const TaskRecord& task : data.runningTasks) {
            pages.push_back(task.pageUrl);
        }
        return pages;
    });
    QCOMPARE(urls, (std::vector<std::string>{"http://a/1", "http://a/2"}));
}

void KeyboardTest::joinDialogKeysMoveAndRemoveTheSelectedVideo() {
    WindowFixture fixture;
    CFLVSubJoinDialog join(fixture.window->State(), fixture.window.get());
    join.joinFiles = {"/v/1.flv", "/v/2.flv", "/v/3.flv"};
    // Assigning joinFiles does not touch the tree, so the list is rebuilt before any key is
    // pressed.
    join.RefillJoinList();
    ShowActive(join);
    auto* list = Find<QTreeWidget>(&join, ControlName(JoinControl::List));
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(2));
    // Ctrl+Up on the third item swaps it with the one above, so 1, 2, 3 becomes 1, 3, 2 in
    // joinFiles as well as in the tree.
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(join.joinFiles, (std::vector<std::string>{"/v/1.flv", "/v/3.flv", "/v/2.flv"}));
    list->setCurrentItem(list->topLevelItem(0));
    // Delete on the top item removes /v/1.flv, leaving 3, 2. This shows that the tree's order
    // followed the earlier move.
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(join.joinFiles, (std::vector<std::string>{"/v/3.flv", "/v/2.flv"}));
}

void KeyboardTest::everyButtonHasATooltip() {
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    CConfigDialog config(window.State(), &window);
    CFLVSubJoinDialog join(window.State(), &window);
    CAboutDlg about(&window);
    // A default TaskRecord is enough to build the confirm dialog. None of these dialogs is shown,
    // because findChildren finds buttons whether or not they are visible.
    TaskRecord record;
    CFileNameConfirmDialog confirm(record, &window);
    for (QWidget* dialog : std::initializer_list<QWidget*>{&window, &config, &join, &about, &confirm}) {
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            // A failure names the dialog and the button by their object names.
            QVERIFY2(!button->toolTip().isEmpty(),
                     qPrintable(dialog->objectName() + QLatin1Char(' ') + button->objectName()));
        }
    }
}

void KeyboardTest::enterTakesOkUnlessCancelHasTheFocus() {
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    Session& state = window.State();
    // A save folder that exists: the settings dialog's OK would ask to create a missing one.
    state.settings.Update(
        [&](AppSettings& settings) { settings.defaultSaveFolder = fixture.folder.path().toStdString(); });
    TaskRecord record;
    record.saveName = "name";
    // Factories give every run a freshly built dialog. Five dialog types times two focus cases
    // make ten runs, and each dialog is destroyed at the end of its iteration.
    const std::function<std::unique_ptr<QDialog>()> dialogs[] = {
        [&] { return std::make_unique<CConfigDialog>(state, &window); },
        [&] { return std::make_unique<CFLVSubJoinDialog>(state, &window); },
        [&] { return std::make_unique<CFileNameConfirmDialog>(record, &window); },
        [&] { return std::make_unique<CLayoutDialog>(state, &window); },
        [&] { return std::make_unique<CDownloadOptionsDialog>(state, &window); },
    };
    for (const auto& make : dialogs) {
        for (const bool onCancel : {false, true}) {
            const std::unique_ptr<QDialog> dialog = make();
            ShowActive(*dialog);
            auto* ok = Find<QPushButton>(dialog.get(), ControlName(DialogButton::Ok));
            auto* cancel = Find<QPushButton>(dialog.get(), ControlName(DialogButton::Cancel));
            // The settings and the join dialog keep the texts they are given; every other dialog speaks Chinese.
            const bool written = qobject_cast<CConfigDialog*>(dialog.get()) != nullptr ||
                                 qobject_cast<CFLVSubJoinDialog*>(dialog.get()) != nullptr;
            QCOMPARE(ok->text(), written ? QStringLiteral("OK") : QStringLiteral("确定"));
            QCOMPARE(cancel->text(), written ? QStringLiteral("Cancel") : QStringLiteral("取消"));
            // Neither a minimize nor a maximize button may be offered.
            QVERIFY(!(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
            if (onCancel) {
                cancel->setFocus();
            }
            // Return goes to whatever holds the focus: the dialog's default focus when onCancel is
            // false, or Cancel after setFocus when it is true.
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus != nullptr);
            QTest::keyClick(focus, Qt::Key_Return);
            QVERIFY2(dialog->isHidden(), qPrintable(dialog->objectName() + QLatin1Char(' ') + focus->objectName()));
            // Return on Cancel must reject; anywhere else it must accept through OK.
            QCOMPARE(dialog->result(), onCancel ? QDialog::Rejected : QDialog::Accepted);
        }
    }
}

// Return starts the downloads from the address box, as the default button; on a task list it is the list's.
void KeyboardTest::returnOnATaskListDoesNotStart() {
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    window.State().tasks.AppendRunning(fixture.Task("http://a/1"));
    window.RefreshTaskView(TaskView::Running);
    ShowActive(window);
    QTableView& list = window.Page(TaskView::Running).List();
    list.setFocus();
    list.selectRow(0);
    // Both the main Return key and the keypad Enter key are tried on the list.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&list, key);
    }
    // Neither key may reach any action, so the log stays empty.
    QCOMPARE(fixture.log->Calls(), std::vector<std::string>{});
    auto* address = Find<QLineEdit>(&window, ControlName(ControlId::AddressBox));
    address->setFocus();
    QTest::keyClick(address, Qt::Key_Return);
    // Only the first call is checked; it carries the sample page that the address box holds from
    // start-up.
    QCOMPARE(fixture.log->Calls().front(), "startDownloads " + std::string(QUORBEL_SAMPLE_PAGE));
}

QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
