// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/task_table_model.h"

#include "platform/paths.h"
#include "platform/save_folder.h"
#include "tools/update_subtitles.h"
#include "ui/qt_text.h"

namespace quorbel {

TaskTableModel::TaskTableModel(TaskView view, QObject* parent) : QAbstractTableModel(parent), view_(view) {}

// Builds the new rows in a local vector while holding the lock, then swaps them in between
// beginResetModel and endResetModel, so a view never sees a half-built list. The reset is also
// what clears the view's selection. runnerBusy is read under the same lock, so the glyph and the
// progress cell match the rows they go with.
void TaskTableModel::Refresh(TaskLists& tasks) {
    std::vector<Row> rows;
    bool busy = false;
    tasks.WithLock([&](TaskListsData& data) {
        auto copy = [&rows](const auto& list) {
            rows.reserve(list.size());
            for (const TaskRecord& task : list) {
                // The reason is left empty here and filled in after the lock is released.
                rows.push_back({task.pageUrl, task.saveName, task.saveFolder, task.startTime, task.endTime, {}});
            }
        };
        switch (view_) {
            case TaskView::Running:
                copy(data.runningTasks);
                break;
            case TaskView::Finished:
                copy(data.finishedTasks);
                break;
            case TaskView::Failed:
                copy(data.failedTasks);
                break;
        }
        busy = data.runnerBusy;
    });
    // Runs only once ShowReasonsFrom has set notes_. Each row takes the reason of the Failed note
    // for its page URL; a row with no note keeps an empty reason and gets no reason tooltip.
    if (notes_ != nullptr) {
        for (Row& row : rows) {
            if (const std::optional<TaskNote> note = notes_->Find(TaskFound::Failed, row.pageUrl)) {
                row.reason = note->reason;
            }
        }
    }
    beginResetModel();
    rows_ = std::move(rows);
    runnerBusy_ = busy;
    endResetModel();
}

// Setting the same value again emits nothing. Otherwise only the progress cell is repainted rather
// than the model being reset, so the selection survives the many updates a download brings.
void TaskTableModel::SetProgress(int percent) {
    if (progress_ == percent) {
        return;
    }
    progress_ = percent;
    RepaintProgress();
}

void TaskTableModel::SetFigures(const QString& figures) {
    if (figures_ == figures) {
        return;
    }
    figures_ = figures;
    RepaintProgress();
}

// Only the running view has the progress column, and only row 0 shows it. With no rows, index(0,
// kProgressColumn) would be invalid, hence the emptiness check.
void TaskTableModel::RepaintProgress() {
    if (view_ == TaskView::Running && !rows_.empty()) {
        const QModelIndex cell = index(0, kProgressColumn);
        emit dataChanged(cell, cell);
    }
}

int TaskTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TaskTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    // For example, the running page gets 7 columns (0 to 6), the finished and failed pages 6.
    return view_ == TaskView::Running ? kColumnCount + 1 : kColumnCount;
}

QString TaskTableModel::Glyph(int row) const {
    switch (view_) {
        case TaskView::Running:
            // Only the first running row gets the glyph, and only while the runner is busy; the
            // other waiting rows stay blank.
            return row == 0 && runnerBusy_ ? QStringLiteral("↓") : QString();
        case TaskView::Finished:
            return QStringLiteral("√");
        case TaskView::Failed:
            return QStringLiteral("×");
    }
    return {};
}

QVariant TaskTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    // The progress is shown only in row 0's progress column while the runner is busy.
    // kProgressRole gives -1 everywhere else, so a painter can tell "no bar" apart from 0%.
    const bool progressShown = index.column() == kProgressColumn && index.row() == 0 && runnerBusy_;
    if (role == kProgressRole) {
        return progressShown ? progress_ : -1;
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    const Row& row = rows_[static_cast<size_t>(index.row())];
    // When a page has both set, the subtitle tooltip is chosen over the failure-reason tooltip.
    if (role == Qt::ToolTipRole && subtitleVersions_) {
        // Looked up when asked, not at every refresh: a long list would cost a look at the disk per entry.
        const NewestSubtitles subtitles = NewestSubtitleFile(ResolveSaveFolder(row.saveFolder), row.saveName);
        QString told = QStringLiteral("字幕：") + ToQt(std::string(NamePart(subtitles.path)));
        if (subtitles.version > 0) {
            told += QStringLiteral("（更新后的第 %1 版）").arg(subtitles.version);
        }
        const QString cell = data(index, Qt::DisplayRole).toString();
        // Column 0 and empty cells show the subtitle line alone; other cells show their own text
        // first. For example, a saveName of "a" in column 2 gives "a", a newline, then the
        // subtitle line.
        return index.column() == 0 || cell.isEmpty() ? told : cell + QLatin1Char('\n') + told;
    }
    if (role == Qt::ToolTipRole && !row.reason.empty()) {
        const QString reason = QStringLiteral("失败原因：") + ToQt(row.reason);
        const QString cell = data(index, Qt::DisplayRole).toString();
        return index.column() == 0 || cell.isEmpty() ? reason : cell + QLatin1Char('\n') + reason;
    }
    switch (index.column()) {
        case 0:
            // Column 0 has no tooltip text of its own, which is why the tooltip branches above
            // show only their extra line there.
            return role == Qt::DisplayRole ? Glyph(index.row()) : QVariant();
        case 1:
            return ToQt(row.pageUrl);
        case 2:
            return ToQt(row.saveName);
        case 3:
            return ToQt(row.saveFolder);
        case 4:
            return ToQt(row.startTime);
        case 5:
            return ToQt(row.endTime);
        case kProgressColumn:
            if (!progressShown) {
                return QString();
            }
            // For example, progress 37 with no figures gives "37%"; with figures X it gives "37%",
            // two spaces, then X.
            return figures_.isEmpty() ? QStringLiteral("%1%").arg(progress_)
                                      : QStringLiteral("%1%  %2").arg(progress_).arg(figures_);
    }
    return {};
}

QVariant TaskTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const kHeaders[kColumnCount + 1] = {"任务状态", "原始URL",  "下载名称", "保存位置",
                                                           "开始时间", "结束时间", "进度"};
    // Bounding by columnCount keeps the seventh header to the running page only.
    if (orientation == Qt::Horizontal && section >= 0 && section < columnCount()) {
        if (role == Qt::DisplayRole) {
            return QString::fromUtf8(kHeaders[section]);
        }
        if (role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace quorbel
