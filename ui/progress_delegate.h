// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Draws the running task's progress cell as a small bar with its percentage.
#include <QStyledItemDelegate>

namespace quorbel {

class ProgressDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace quorbel
