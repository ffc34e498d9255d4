// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kiv_custom_list_ctrl.h"

#include <QKeyEvent>

#include "ui/task_pages.h"

namespace quorbel {

// The page is held by reference, so the page must outlive this list.
CKivCustomListCtrl::CKivCustomListCtrl(CCurrentTaskViewDialog& ownerPage, QWidget* parent)
    : QTableView(parent), ownerPage_(ownerPage) {}

// This asks the owning page, and a negative result means nothing is selected, so the key goes on
// to QTableView's own handling.
int CKivCustomListCtrl::FirstSelectedRow() const {
    return ownerPage_.FirstSelectedRow();
}

void CKivCustomListCtrl::keyPressEvent(QKeyEvent* event) {
    const bool ctrlHeld = event->modifiers().testFlag(Qt::ControlModifier);
    const int key = event->key();
    // This handles only Ctrl+Up and Ctrl+Down. Any other key, and a Ctrl+arrow that cannot move
    // (no selection, or the end is reached), goes to QTableView, which moves the current row as
    // usual.
    if (ctrlHeld && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        const int selected = FirstSelectedRow();
        if (selected >= 0) {
            TaskLists& tasks = ownerPage_.TaskSession().tasks;
            // Read as the key arrives: while the runner works, row 0 is the task in progress.
            const bool busy = tasks.RunnerBusy();
            if (key == Qt::Key_Up) {
                // For example, while busy a selected row 1 stays put, because 1 < 2 and row 0 is
                // the task in progress. While idle the same row moves to 0.
                if (selected >= (busy ? 2 : 1)) {
                    MoveRunningTask(selected, selected - 1, false);
                    scrollTo(model()->index(selected - 1, 0), QAbstractItemView::EnsureVisible);
                    setFocus(Qt::OtherFocusReason);
                    event->accept();
                    return;
                }
            } else {
                const int count = model()->rowCount();
                // There must be a row below: with 5 rows, a selected row 4 does nothing. While
                // busy, row 0 itself is never moved down.
                if (selected >= (busy ? 1 : 0) && selected < count - 1) {
                    MoveRunningTask(selected, selected + 1, true);
                    setFocus(Qt::OtherFocusReason);
                    event->accept();
                    return;
                }
            }
        }
    }
    QTableView::keyPressEvent(event);
}

void CKivCustomListCtrl::MoveRunningTask(int from, int to, bool focusRow) {
    ownerPage_.TaskSession().tasks.SwapRunning(from, to);
    // Only this page: the new order reaches the task file with the next commit or the close of the window.
    ownerPage_.Refresh();
    const QModelIndex target = model()->index(to, 0);
    // Down makes the target current as well as selected. Up only selects it and then scrolls to it
    // in keyPressEvent.
    if (focusRow) {
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        selectionModel()->select(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

}  // namespace quorbel
