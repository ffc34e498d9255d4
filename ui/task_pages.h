// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The three task pages under the main window's tabs: running, finished, failed. Each shows its list in six
// columns whose widths all three pages share with the settings.
#include <QMenu>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/session.h"
#include "ui/desktop_shell.h"
#include "ui/task_table_model.h"

namespace quorbel {

class TaskPage : public QWidget {
    Q_OBJECT
  public:
    // Refills the rows from the page's list (read under the task-list lock); no row is selected afterwards.
    void Refresh();
    // Sets the six column widths from the shared settings.
    void ApplyColumnWidths();
    // The width each of the six columns needs for its header and its cells.
    std::vector<int> ContentWidths() const;
    QTableView& List() { return *list_; }
    TaskTableModel& Model() { return model_; }
    Session& TaskSession() { return session_; }
    // The first selected row, -1 when none.
    int FirstSelectedRow() const;
    // What the Delete key does to a row: cancel or remove a task, remove an entry (each asks first where it loses
    // something).
    virtual void DeleteRow(int row) = 0;

  protected:
    TaskPage(Session& session, TaskView view, QWidget* parent);
    // Takes the list view over (the running page brings its own kind).
    void SetList(QTableView* list);
    virtual void RowDoubleClicked(int row, int column) = 0;
    // The entries of the row's context menu (row -1: no row under the pointer).
    virtual void AddMenuActions(QMenu& menu, int row) = 0;
    // Asks the question with Yes and No; true for Yes.
    bool Confirm(const QString& question);
    // Tells the user something with an OK button.
    void Tell(const QString& text);

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void StoreColumnWidth(int column, int width);

    Session& session_;
    TaskTableModel model_;
    QTableView* list_ = nullptr;
    bool applyingWidths_ = false;
};

class CCurrentTaskViewDialog : public TaskPage {
    Q_OBJECT
  public:
    CCurrentTaskViewDialog(Session& session, QWidget* parent = nullptr);
    // Removes the waiting task at the row and commits; the task in progress and a row that is gone stay.
    void RemoveWaitingTask(int row);

  protected:
    // Removes a waiting task; the task in progress stays.
    void RowDoubleClicked(int row, int column) override;
    // The task in progress can be cancelled, a waiting one removed.
    void AddMenuActions(QMenu& menu, int row) override;
    void DeleteRow(int row) override;

  private:
    bool IsTaskInProgress(int row);
    void CancelTaskInProgress();
};

class CSuccessTaskViewDialog : public TaskPage {
    Q_OBJECT
  public:
    CSuccessTaskViewDialog(Session& session, const DesktopShell& shell, QWidget* parent = nullptr);

  protected:
    // Columns 0 and 1 queue the task again, 2 opens its video, 3 shows the video in the file manager.
    void RowDoubleClicked(int row, int column) override;
    // An entry can be removed from the list (its files stay), its folder opened, its video played with its
    // comments and the log of its last run shown.
    void AddMenuActions(QMenu& menu, int row) override;
    void DeleteRow(int row) override;

  private:
    void PlayWithComments(int row);

    const DesktopShell& shell_;
};

class CErrorTaskViewDialog : public TaskPage {
    Q_OBJECT
  public:
    CErrorTaskViewDialog(Session& session, const DesktopShell& shell, QWidget* parent = nullptr);
    // What starts the queue once a task is queued again (the window's runner); none: it waits for Start.
    void SetStartQueue(std::function<void()> startQueue) { startQueue_ = std::move(startQueue); }

  protected:
    // Queues the task again, whatever the column, and starts the queue.
    void RowDoubleClicked(int row, int column) override;
    // An entry can be removed from the list (its files stay), its folder opened and its video played with its
    // comments.
    void AddMenuActions(QMenu& menu, int row) override;
    void DeleteRow(int row) override;

  private:
    void PlayWithComments(int row);

    const DesktopShell& shell_;
    std::function<void()> startQueue_;
};

}  // namespace quorbel
