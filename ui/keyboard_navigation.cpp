// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/keyboard_navigation.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>

#include "ui/control_ids.h"
#include "ui/quorbel_dlg.h"
#include "ui/task_pages.h"

namespace quorbel {

// Names with no matching button are skipped, so one call can list buttons that a window may not
// have.
void AddButtonHelp(QWidget& window, std::initializer_list<ButtonHelp> buttons) {
    for (const ButtonHelp& help : buttons) {
        auto* button = window.findChild<QAbstractButton*>(help.objectName);
        if (button == nullptr) {
            continue;
        }
        QString tip = QString::fromUtf8(help.tip);
        if (!help.key.isEmpty()) {
            // The key's native text is appended to the tip in brackets, so the tooltip shows the
            // shortcut.
            tip += QStringLiteral(" (%1)").arg(help.key.toString(QKeySequence::NativeText));
            // The shortcut belongs to the window, not the button, so it acts wherever the focus is
            // inside that window.
            auto* shortcut = new QShortcut(help.key, &window);
            shortcut->setObjectName(QStringLiteral("shortcut_") + button->objectName());
            // A disabled button ignores the click, so the key does what a mouse click would.
            QObject::connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
        }
        button->setToolTip(tip);
    }
}

// Names not found are skipped, and the chain goes on from the last widget found.
void SetTabOrder(QWidget& window, std::initializer_list<QString> objectNames) {
    QWidget* previous = nullptr;
    for (const QString& name : objectNames) {
        QWidget* next = window.findChild<QWidget*>(name);
        if (next == nullptr) {
            continue;
        }
        // A tab control takes the focus on its tab bar: both stand together in the chain, so that neither leads
        // Tab back to the tab bar from elsewhere.
        for (QWidget* part = next; part != nullptr; part = part->focusProxy()) {
            // For a tab widget whose focus proxy is its tab bar, the chain runs previous → tab
            // widget → tab bar → next.
            if (previous != nullptr) {
                QWidget::setTabOrder(previous, part);
            }
            previous = part;
        }
    }
}

void AddDeleteKey(QAbstractItemView& list, std::function<void()> action) {
    // The action belongs to the list, and its widget shortcut context means Delete and Backspace
    // act only while the list itself has focus.
    auto* remove = new QAction(&list);
    remove->setObjectName(QStringLiteral("deleteAction"));
    remove->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    remove->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(remove, &QAction::triggered, &list, std::move(action));
    list.addAction(remove);
}

// This must run after the window has built its pages and controls, as every step looks them up by
// name or through Page.
void SetUpMainWindowKeyboard(CQuorbelDlg& window) {
    AddButtonHelp(
        window,
        {
            {ControlName(ControlId::SettingsButton), "下载与转换的设置", QKeySequence(Qt::ALT | Qt::Key_S)},
            {ControlName(ControlId::AddButton), "把剪贴板上的地址加入任务列表", QKeySequence(Qt::ALT | Qt::Key_A)},
            {ControlName(ControlId::JoinButton), "把几个本地视频连同字幕连接成一个", QKeySequence(Qt::ALT | Qt::Key_J)},
            {ControlName(ControlId::UpdateSubtitlesButton), "下载所选已完成任务的新弹幕并重新转换",
             QKeySequence(Qt::ALT | Qt::Key_U)},
            {ControlName(ControlId::ConvertLocalButton), "把本地的弹幕文件转换成字幕",
             QKeySequence(Qt::ALT | Qt::Key_C)},
            {ControlName(ControlId::StartButton), "下载地址栏中的视频页面（回车）", QKeySequence(Qt::ALT | Qt::Key_D)},
        });

    // The lists pass Tab on instead of walking their cells.
    for (TaskView view : {TaskView::Running, TaskView::Finished, TaskView::Failed}) {
        window.Page(view).List().setTabKeyNavigation(false);
    }
    // A window without the log box skips this; with it, Tab moves the focus on instead of typing a
    // tab.
    if (auto* log = window.findChild<QPlainTextEdit*>(ControlName(ControlId::LogBox))) {
        log->setTabChangesFocus(true);
    }
    // Tab follows the window from top to bottom: the settings button, the tabs and their lists,
    // the action buttons, the address and the log.
    SetTabOrder(window, {ControlName(ControlId::SettingsButton), ControlName(ControlId::TabControl),
                         ControlName(TaskListId::Running), ControlName(TaskListId::Finished),
                         ControlName(TaskListId::Failed), ControlName(ControlId::AddButton),
                         ControlName(ControlId::JoinButton), ControlName(ControlId::UpdateSubtitlesButton),
                         ControlName(ControlId::ConvertLocalButton), ControlName(ControlId::AddressBox),
                         ControlName(ControlId::StartButton), ControlName(ControlId::LogBox)});

    // Ctrl+L goes to the address box and selects its text, but only while the box is enabled.
    auto* toAddress = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), &window);
    toAddress->setObjectName(QStringLiteral("shortcut_") + ControlName(ControlId::AddressBox));
    QObject::connect(toAddress, &QShortcut::activated, &window, [&window] {
        if (auto* address = window.findChild<QLineEdit*>(ControlName(ControlId::AddressBox));
            address && address->isEnabled()) {
            address->setFocus(Qt::ShortcutFocusReason);
            address->selectAll();
        }
    });

    // The About box is otherwise reached only with the mouse (the banner, the context menu).
    auto* about = new QShortcut(QKeySequence(Qt::Key_F1), &window);
    // F1 opens the About box from anywhere in the window.
    about->setObjectName(QStringLiteral("shortcut_about"));
    QObject::connect(about, &QShortcut::activated, &window, &CQuorbelDlg::ShowAboutBox);

    for (TaskView view : {TaskView::Running, TaskView::Finished, TaskView::Failed}) {
        TaskPage& page = window.Page(view);
        // Return on a list is meant for the list, not for 开始下载, the window's default button.
        auto* keepReturn = new QAction(&page.List());
        keepReturn->setObjectName(QStringLiteral("keepReturnAction"));
        keepReturn->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
        keepReturn->setShortcutContext(Qt::WidgetShortcut);
        // The action has no handler: its shortcut only takes Return and Enter while the list has
        // focus, so they never reach the default button.
        page.List().addAction(keepReturn);
        // Delete and Backspace remove the first selected row, and nothing happens when no row is
        // selected; the page is captured by reference.
        AddDeleteKey(page.List(), [&page] {
            if (const int row = page.FirstSelectedRow(); row >= 0) {
                page.DeleteRow(row);
            }
        });
    }
}

}  // namespace quorbel
