// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/task_pages.h"

#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <optional>

#include "app/session_task_file.h"
#include "platform/paths.h"
#include "platform/save_folder.h"
#include "tasks/task_names.h"
#include "tools/update_subtitles.h"
#include "ui/control_ids.h"
#include "ui/dialog_button.h"
#include "ui/kiv_custom_list_ctrl.h"
#include "ui/progress_delegate.h"
#include "ui/qt_text.h"

namespace quorbel {

namespace {

// The margin between the page and its list, on every side.
constexpr int kListMargin = 13;

}  // namespace

// The model is built for the view here, but the list comes later through SetList. Every derived
// constructor must call SetList before anything uses list_.
TaskPage::TaskPage(Session& session, TaskView view, QWidget* parent)
    : QWidget(parent), session_(session), model_(view) {}

// The page becomes the list's Qt parent. Rows are selected whole, one at a time, and are never
// edited in place.
void TaskPage::SetList(QTableView* list) {
    list_ = list;
    list_->setParent(this);
    list_->setModel(&model_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    list_->setWordWrap(false);
    list_->setTextElideMode(Qt::ElideRight);
    list_->verticalHeader()->hide();
    // Fixed row heights keep a refresh of thousands of rows from measuring each one.
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font height plus 6 pixels: a 17-pixel font gives 23-pixel rows.
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    list_->horizontalHeader()->setStretchLastSection(false);
    list_->horizontalHeader()->setHighlightSections(false);
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_->horizontalHeader()->setMinimumSectionSize(0);
    // Each drag of a column edge is written to the shared settings. StoreColumnWidth skips the
    // resizes that ApplyColumnWidths itself causes.
    connect(list_->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { StoreColumnWidth(column, width); });
    connect(list_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { RowDoubleClicked(index.row(), index.column()); });
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click on a row selects that row first, so the menu's actions and the selection
    // agree. A click below the last row gives row -1; the pages add nothing for it, and an empty
    // menu is not shown.
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int row = list_->indexAt(at).row();
        if (row >= 0) {
            list_->selectRow(row);
        }
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("taskMenu"));
        AddMenuActions(menu, row);
        if (!menu.isEmpty()) {
            menu.exec(list_->viewport()->mapToGlobal(at));
        }
    });
    ApplyColumnWidths();
    // Only a model with a progress column gets the bar delegate. moveSection changes only the
    // visual position; the logical index stays kProgressColumn, so widths stored by logical column
    // still line up.
    if (model_.columnCount() > TaskTableModel::kProgressColumn) {
        // Shown beside the status glyph, where it is seen without scrolling; its width is not kept.
        list_->setItemDelegateForColumn(TaskTableModel::kProgressColumn, new ProgressDelegate(list_));
        list_->horizontalHeader()->moveSection(TaskTableModel::kProgressColumn, 1);
        // Wide enough for the figures of a video download as well.
        list_->horizontalHeader()->resizeSection(
            TaskTableModel::kProgressColumn,
            list_->fontMetrics().horizontalAdvance(QStringLiteral("100%  99.9MB / 约999.9MB，剩余 9:59")) + 16);
    }
}

// The caption is the program's name: the window's caption names the task in progress, which the question is not
// about.
bool TaskPage::Confirm(const QString& question) {
    QMessageBox box(QMessageBox::Question, ToQt(ApplicationName()), question, QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("confirmBox"));
    // No is the default, so a stray Enter never confirms the action.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TaskPage::Tell(const QString& text) {
    QMessageBox box(QMessageBox::Information, ToQt(ApplicationName()), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("tellBox"));
    box.exec();
}

void TaskPage::Refresh() {
    // The model reloads its rows from the session's task lists.
    model_.Refresh(session_.tasks);
}

void TaskPage::ApplyColumnWidths() {
    // The widths are copied out of the settings. Only the low 16 bits of each stored value are
    // used: a stored 65616 (0x10050) gives 80 pixels.
    const auto widths = session_.settings.Get().columnWidths;
    // Set during the loop so that the sectionResized signals raised by resizeSection are not
    // written back into the settings being read.
    applyingWidths_ = true;
    for (int column = 0; column < TaskTableModel::kColumnCount; ++column) {
        list_->horizontalHeader()->resizeSection(column, widths[static_cast<size_t>(column)] & 0xFFFF);
    }
    applyingWidths_ = false;
}

std::vector<int> TaskPage::ContentWidths() const {
    std::vector<int> widths;
    const QHeaderView* header = list_->horizontalHeader();
    const QAbstractItemView* view = list_;  // the table view keeps its override of the hint protected
    for (int column = 0; column < TaskTableModel::kColumnCount; ++column) {
        // For each logical column, the wider of what the header text needs and what the cells
        // need.
        widths.push_back(std::max(header->sectionSizeHint(column), view->sizeHintForColumn(column)));
    }
    return widths;
}

void TaskPage::StoreColumnWidth(int column, int width) {
    // Resizes caused by ApplyColumnWidths, and columns outside the stored range, leave the
    // settings unchanged.
    if (applyingWidths_ || column < 0 || column >= TaskTableModel::kColumnCount) {
        return;
    }
    session_.settings.Update(
        [&](AppSettings& settings) { settings.columnWidths[static_cast<size_t>(column)] = width; });
}

int TaskPage::FirstSelectedRow() const {
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    // With single selection there is at most one row, but the loop still takes the smallest. It
    // returns -1 when nothing is selected.
    int first = -1;
    for (const QModelIndex& index : rows) {
        if (first < 0 || index.row() < first) {
            first = index.row();
        }
    }
    return first;
}

void TaskPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The list fills the page minus 13 pixels on each side: a 600x400 page puts the list at
    // (13,13), 574x374.
    list_->setGeometry(rect().adjusted(kListMargin, kListMargin, -kListMargin, -kListMargin));
}

// A width dragged on another page shows here when this page comes up.
void TaskPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ApplyColumnWidths();
}

CCurrentTaskViewDialog::CCurrentTaskViewDialog(Session& session, QWidget* parent)
    : TaskPage(session, TaskView::Running, parent) {
    setObjectName(QStringLiteral("runningPage"));
    auto* list = new CKivCustomListCtrl(*this);
    list->setObjectName(ControlName(TaskListId::Running));
    SetList(list);
}

void CCurrentTaskViewDialog::RowDoubleClicked(int row, int) {
    RemoveWaitingTask(row);
}

void CCurrentTaskViewDialog::RemoveWaitingTask(int row) {
    // The lists are written out only when RemoveWaiting reports that a row was actually removed.
    if (TaskSession().tasks.RemoveWaiting(row)) {
        CommitTaskLists(TaskSession());
    }
}

bool CCurrentTaskViewDialog::IsTaskInProgress(int row) {
    // Only row 0 can be in progress, and only while the runner is busy: the running task is the
    // front of runningTasks.
    return row == 0 && TaskSession().tasks.RunnerBusy();
}

// The task may end while the question is up: a cancel that comes too late says what became of the task instead of
// passing unnoticed.
void CCurrentTaskViewDialog::CancelTaskInProgress() {
    Session& session = TaskSession();
    // The running task's page address is read before asking, because the runner keeps going while
    // the modal question is up. It is empty when nothing runs.
    const std::string asked = session.tasks.WithLock([](TaskListsData& data) {
        return data.runnerBusy && !data.runningTasks.empty() ? data.runningTasks.front().pageUrl : std::string();
    });
    if (!Confirm(QStringLiteral("确定要取消正在进行的任务吗？已下载的部分将被删除。"))) {
        return;
    }
    // After the answer, the saved address is looked up again under the lock: still at the front of
    // a busy runner means Running; otherwise it is matched by pageUrl in the finished list, then
    // in the failed list.
    const TaskFound where = session.tasks.WithLock([&asked](TaskListsData& data) {
        if (data.runnerBusy && !data.runningTasks.empty() && data.runningTasks.front().pageUrl == asked) {
            return TaskFound::Running;
        }
        TaskRecord record;
        record.pageUrl = asked;
        if (FindInList(data.finishedTasks, record) >= 0) {
            return TaskFound::Finished;
        }
        return FindInList(data.failedTasks, record) >= 0 ? TaskFound::Failed : TaskFound::Nowhere;
    });
    // The usual case: the download is still under way, so only the flag is set and nothing is
    // told.
    if (where == TaskFound::Running && !session.taskFilesWhole) {
        session.cancelTask = true;
        return;
    }
    QString said;
    if (where == TaskFound::Running) {
        // Only the move into MP4 or MKV is left: it stops, and the whole files stay.
        session.cancelTask = true;
        said = QStringLiteral("任务已经完成，视频和字幕都已保存；只停止了格式转换，原来的视频保留。");
    } else if (where == TaskFound::Failed) {
        said = QStringLiteral("任务已经结束（出错未完成），不需要取消。");
    } else {
        said = QStringLiteral("任务已经完成，不需要取消。");
    }
    Tell(said);
}

void CCurrentTaskViewDialog::AddMenuActions(QMenu& menu, int row) {
    if (row < 0) {
        return;
    }
    // A running row offers cancelling. Any other row offers removal through RowDoubleClicked, so
    // the menu and a double click remove alike.
    if (IsTaskInProgress(row)) {
        menu.addAction(QStringLiteral("取消任务"), this, [this] { CancelTaskInProgress(); })
            ->setObjectName(QStringLiteral("cancelTaskAction"));
    } else {
        menu.addAction(QStringLiteral("删除任务"), this, [this, row] { RowDoubleClicked(row, 0); })
            ->setObjectName(QStringLiteral("removeTaskAction"));
    }
}

void CCurrentTaskViewDialog::DeleteRow(int row) {
    // The same choice as the menu, for a caller that deletes a row directly.
    if (IsTaskInProgress(row)) {
        CancelTaskInProgress();
    } else {
        RowDoubleClicked(row, 0);
    }
}

namespace {

constexpr char kRemoveEntryQuestion[] = "确定要从列表中删除这个任务吗？已保存的文件不会被删除。";

// The folder of the row's task, none when the row no longer exists.
template <typename List>
std::optional<std::string> FolderOf(TaskLists& tasks, List TaskListsData::*list, int row) {
    // The row is checked under the lock, because the lists may change between the click and this
    // call. The folder is copied out before the lock is released.
    return tasks.WithLock([&](TaskListsData& data) -> std::optional<std::string> {
        const List& from = data.*list;
        if (row < 0 || static_cast<size_t>(row) >= from.size()) {
            return std::nullopt;
        }
        return from[static_cast<size_t>(row)].saveFolder;
    });
}

// A copy of the finished list's row, none when the row no longer exists.
std::optional<TaskRecord> FinishedTask(TaskLists& tasks, int row) {
    return tasks.WithLock([&](TaskListsData& data) -> std::optional<TaskRecord> {
        if (row < 0 || static_cast<size_t>(row) >= data.finishedTasks.size()) {
            return std::nullopt;
        }
        return data.finishedTasks[static_cast<size_t>(row)];
    });
}

// Opens the folder with the desktop's handler: the file manager.
void OpenFolder(const DesktopShell& shell, const std::string& folder) {
    // absolutePath resolves a relative folder against the process's current directory before it
    // reaches the shell.
    shell.openFolder(FromQt(QDir(ToQt(folder)).absolutePath()));
}

// "删除记录" and "打开文件夹" of a finished or failed entry.
template <typename List>
void AddEntryActions(TaskPage& page, QMenu& menu, int row, List TaskListsData::*list, const DesktopShell& shell,
                     std::function<void(int)> remove) {
    if (row < 0) {
        return;
    }
    // The actions keep the row number and read the list only when triggered; FolderOf checks the
    // row again then. The page is their context, so they go with the page.
    menu.addAction(QStringLiteral("删除记录"), &page, [remove, row] { remove(row); })
        ->setObjectName(QStringLiteral("removeEntryAction"));
    menu.addAction(QStringLiteral("打开文件夹"), &page,
                   [&page, &shell, list, row] {
                       if (const auto folder = FolderOf(page.TaskSession().tasks, list, row)) {
                           OpenFolder(shell, *folder);
                       }
                   })
        ->setObjectName(QStringLiteral("openFolderAction"));
}

// The log of the row's task's last run, after why it failed for a failed one, in a box of its own.
template <typename List>
void ShowTaskLog(TaskPage& page, List TaskListsData::*list, TaskFound found, int row) {
    const std::optional<TaskRecord> task =
        page.TaskSession().tasks.WithLock([&](TaskListsData& data) -> std::optional<TaskRecord> {
            const List& from = data.*list;
            if (row < 0 || static_cast<size_t>(row) >= from.size()) {
                return std::nullopt;
            }
            return from[static_cast<size_t>(row)];
        });
    if (!task) {
        return;
    }
    // The note is looked up by list and page address. Without a note, a fixed text is shown in
    // place of the log.
    const std::optional<TaskNote> note = page.TaskSession().taskNotes.Find(found, task->pageUrl);
    QString text = !note ? QStringLiteral("这个任务没有留下日志。")
                   : found == TaskFound::Failed
                       ? QStringLiteral("失败原因：%1\n\n").arg(ToQt(note->reason)) + ToQt(note->log)
                       : ToQt(note->log);
    // Carriage returns are removed, so CRLF logs show no stray characters.
    text.remove(QLatin1Char('\r'));

    QDialog dialog(&page);
    dialog.setObjectName(QStringLiteral("taskLogDialog"));
    dialog.setWindowTitle(QStringLiteral("任务日志 - %1").arg(ToQt(task->saveName)));
    UseDialogFrame(dialog);
    auto* log = new QPlainTextEdit(text, &dialog);
    log->setObjectName(QStringLiteral("taskLog"));
    log->setReadOnly(true);
    log->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* close = new QPushButton(QStringLiteral("关闭"), &dialog);
    close->setObjectName(QStringLiteral("closeLogButton"));
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(log);
    layout->addLayout(buttons);
    // Sized for about 90 average characters by 24 lines of the dialog's font.
    dialog.resize(dialog.fontMetrics().averageCharWidth() * 90, dialog.fontMetrics().height() * 24);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.exec();
}

}  // namespace

CSuccessTaskViewDialog::CSuccessTaskViewDialog(Session& session, const DesktopShell& shell, QWidget* parent)
    : TaskPage(session, TaskView::Finished, parent), shell_(shell) {
    setObjectName(QStringLiteral("finishedPage"));
    auto* list = new QTableView;
    list->setObjectName(ControlName(TaskListId::Finished));
    SetList(list);
    // Only the finished list shows the subtitle versions.
    Model().ShowSubtitleVersions();
}

void CSuccessTaskViewDialog::RowDoubleClicked(int row, int column) {
    // Columns 0 and 1 queue the task again, column 2 opens the video, column 3 shows it in its
    // folder; other columns do nothing.
    if (column == 0 || column == 1) {
        if (TaskSession().tasks.QueueFinishedAgain(row)) {
            CommitTaskLists(TaskSession());
        }
        return;
    }
    if (column != 2 && column != 3) {
        return;
    }
    const std::optional<TaskRecord> task = FinishedTask(TaskSession().tasks, row);
    if (!task) {
        return;
    }
    // An absolute path, so that a name beginning with "-" cannot be taken for an option of the opener.
    const QString fileName = ToQt(task->saveName + "." + SavedVideoExtension(*task));
    const QString folder = ToQt(ResolveSaveFolder(task->saveFolder));
    // With saveName "a", extension "mp4" and folder "/v/x/", the path is "/v/x/a.mp4"; cleanPath
    // also folds "." and ".." parts.
    const std::string path = FromQt(QDir::cleanPath(QDir(folder).absoluteFilePath(fileName)));
    if (column == 2) {
        shell_.openFile(path, FromQt(folder));
    } else {
        shell_.showInFolder(path);
    }
}

void CSuccessTaskViewDialog::AddMenuActions(QMenu& menu, int row) {
    AddEntryActions(*this, menu, row, &TaskListsData::finishedTasks, shell_, [this](int r) { DeleteRow(r); });
    // The shell's player hook may be empty; the play item is offered only when it is set.
    if (row >= 0 && shell_.playWithSubtitles) {
        menu.addAction(QStringLiteral("播放（带弹幕）"), this, [this, row] { PlayWithComments(row); })
            ->setObjectName(QStringLiteral("playWithCommentsAction"));
    }
    if (row >= 0) {
        menu.addAction(QStringLiteral("查看日志"), this,
                       [this, row] { ShowTaskLog(*this, &TaskListsData::finishedTasks, TaskFound::Finished, row); })
            ->setObjectName(QStringLiteral("showLogAction"));
    }
}

void CSuccessTaskViewDialog::PlayWithComments(int row) {
    const std::optional<TaskRecord> task = FinishedTask(TaskSession().tasks, row);
    if (!task) {
        return;
    }
    const QDir folder(ToQt(ResolveSaveFolder(task->saveFolder)));
    auto pathOf = [&folder](const std::string& name) {
        return FromQt(QDir::cleanPath(folder.absoluteFilePath(ToQt(name))));
    };
    // The newest subtitles an update wrote play, not the first conversion's.
    const NewestSubtitles subtitles = NewestSubtitleFile(FromQt(folder.absolutePath()), task->saveName);
    shell_.playWithSubtitles(pathOf(task->saveName + "." + SavedVideoExtension(*task)),
                             FromQt(QDir::cleanPath(ToQt(subtitles.path))), FromQt(folder.absolutePath()));
}

void CSuccessTaskViewDialog::DeleteRow(int row) {
    // && stops at a No, so the list is untouched. The lists are written only when RemoveFinished
    // reports that the row was removed.
    if (Confirm(QString::fromUtf8(kRemoveEntryQuestion)) && TaskSession().tasks.RemoveFinished(row)) {
        CommitTaskLists(TaskSession());
    }
}

CErrorTaskViewDialog::CErrorTaskViewDialog(Session& session, const DesktopShell& shell, QWidget* parent)
    : TaskPage(session, TaskView::Failed, parent), shell_(shell) {
    setObjectName(QStringLiteral("failedPage"));
    auto* list = new QTableView;
    list->setObjectName(ControlName(TaskListId::Failed));
    SetList(list);
    // Failure reasons come from the session's task notes, which the model reads through this
    // pointer.
    Model().ShowReasonsFrom(&session.taskNotes);
}

void CErrorTaskViewDialog::RowDoubleClicked(int row, int) {
    // Without a startQueue_ callback, the task is only queued again.
    if (TaskSession().tasks.QueueFailedAgain(row)) {
        CommitTaskLists(TaskSession());
        // Queued alone it would wait for a Start the user has no reason to press.
        if (startQueue_) {
            startQueue_();
        }
    }
}

void CErrorTaskViewDialog::AddMenuActions(QMenu& menu, int row) {
    if (row >= 0) {
        // What the double click does, named where a user looks for it.
        menu.addAction(QStringLiteral("重新下载"), this, [this, row] { RowDoubleClicked(row, 0); })
            ->setObjectName(QStringLiteral("downloadAgainAction"));
        menu.addAction(QStringLiteral("查看日志"), this,
                       [this, row] { ShowTaskLog(*this, &TaskListsData::failedTasks, TaskFound::Failed, row); })
            ->setObjectName(QStringLiteral("showLogAction"));
    }
    AddEntryActions(*this, menu, row, &TaskListsData::failedTasks, shell_, [this](int r) { DeleteRow(r); });
}

void CErrorTaskViewDialog::DeleteRow(int row) {
    // Mirrors the finished page's deletion: confirm first, then write the lists only after a
    // successful removal.
    if (Confirm(QString::fromUtf8(kRemoveEntryQuestion)) && TaskSession().tasks.RemoveFailed(row)) {
        CommitTaskLists(TaskSession());
    }
}

}  // namespace quorbel
