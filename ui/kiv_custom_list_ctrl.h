// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The running page's list: Ctrl+Up and Ctrl+Down move the selected waiting task one place towards the front or
// the back; the task in progress neither moves nor is overtaken.
#include <QTableView>

namespace quorbel {

class CCurrentTaskViewDialog;

class CKivCustomListCtrl : public QTableView {
    Q_OBJECT
  public:
    explicit CKivCustomListCtrl(CCurrentTaskViewDialog& ownerPage, QWidget* parent = nullptr);

    // Swaps the neighbouring records of the running list, refreshes the running page and selects row `to`
    // (and makes it current when `focusRow` is set).
    void MoveRunningTask(int from, int to, bool focusRow);

  protected:
    // Ctrl is read from the key event itself: a remembered key-down state would stick when Ctrl is released
    // while another window has the focus, and plain arrows would then reorder tasks.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int FirstSelectedRow() const;

    CCurrentTaskViewDialog& ownerPage_;
};

}  // namespace quorbel
