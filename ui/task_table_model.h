// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One task page's rows: a copy of its list as of the last refresh, with the page's status glyph in column 0.
#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "app/window_port.h"
#include "tasks/task_lists.h"
#include "tasks/task_notes.h"

namespace quorbel {

class TaskTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int kColumnCount = 6;  // the columns whose widths the settings file keeps
    // The running page has one more: the running task's progress, "37%" and the download's figures while a video
    // downloads (kProgressRole: the number, or -1).
    static constexpr int kProgressColumn = 6;
    static constexpr int kProgressRole = Qt::UserRole + 1;

    explicit TaskTableModel(TaskView view, QObject* parent = nullptr);

    // Copies the page's list under the task-list lock; the view shows no selection afterwards.
    void Refresh(TaskLists& tasks);
    // The progress bar's value, shown beside the running task.
    void SetProgress(int percent);
    // "2.1MB / 约25.8MB，剩余 2:02" beside it; empty for none.
    void SetFigures(const QString& figures);
    // The failed page shows each task's failure reason in its tooltips, from these notes.
    void ShowReasonsFrom(const TaskNotes* notes) { notes_ = notes; }
    // The finished page's tooltips name the subtitle file that plays with each video (an update's newest).
    void ShowSubtitleVersions() { subtitleVersions_ = true; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  private:
    struct Row {
        std::string pageUrl, saveName, saveFolder, startTime, endTime;
        std::string reason;
    };
    QString Glyph(int row) const;
    void RepaintProgress();  // the running task's progress cell

    TaskView view_;
    std::vector<Row> rows_;
    bool runnerBusy_ = false;
    int progress_ = 0;
    QString figures_;
    const TaskNotes* notes_ = nullptr;
    bool subtitleVersions_ = false;
};

}  // namespace quorbel
