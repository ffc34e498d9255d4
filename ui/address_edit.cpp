// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/address_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QMouseEvent>

namespace quorbel {

CAddressEdit::CAddressEdit(QWidget* parent) : QLineEdit(parent) {
    // textEdited fires for typing, deleting, pasting and undo, never for text the program sets.
    connect(this, &QLineEdit::textEdited, this, &CAddressEdit::CopyToClipboard);
}

void CAddressEdit::mousePressEvent(QMouseEvent* event) {
    if (!firstClick_ || event->button() != Qt::LeftButton) {
        QLineEdit::mousePressEvent(event);
        return;
    }
    firstClick_ = false;
    selectAll();
    event->accept();
}

// Focus from the keyboard selects the whole address as well.
void CAddressEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    firstClick_ = event->reason() == Qt::MouseFocusReason;
    if (event->reason() != Qt::PopupFocusReason) {
        selectAll();
    }
}

void CAddressEdit::focusOutEvent(QFocusEvent* event) {
    firstClick_ = false;
    QLineEdit::focusOutEvent(event);
}

void CAddressEdit::CopyToClipboard(const QString& text) {
    if (!hasFocus()) {
        return;
    }
    QApplication::clipboard()->setText(text);
}

}  // namespace quorbel
