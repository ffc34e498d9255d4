// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/progress_delegate.h"

#include <QApplication>
#include <QStyleOptionProgressBar>

#include "ui/task_table_model.h"

namespace quorbel {

// Paints the cell as a progress bar when the model's progress role holds a value from 0 up, with
// the cell's display text centred on it.
void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant progress = index.data(TaskTableModel::kProgressRole);
    // A missing or negative progress value leaves the ordinary cell painting.
    if (!progress.isValid() || progress.toInt() < 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionProgressBar bar;
    // Inset by 2 pixels on each side: a 100x20 cell gives a 96x16 bar.
    bar.rect = option.rect.adjusted(2, 2, -2, -2);
    bar.state = option.state | QStyle::State_Horizontal;
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = progress.toInt();
    bar.text = index.data(Qt::DisplayRole).toString();
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    const QWidget* widget = option.widget;
    // Without a view widget, the application's style draws the bar.
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
}

}  // namespace quorbel
