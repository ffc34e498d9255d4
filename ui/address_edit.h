// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The address box: the first click selects the whole address so that a new one can be pasted over it, and every
// edit the user makes puts the whole text on the clipboard, where the Add button takes it from.
#include <QLineEdit>

namespace quorbel {

class CAddressEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit CAddressEdit(QWidget* parent = nullptr);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void CopyToClipboard(const QString& text);
    // Set when a click gave the box the focus (the focus arrives before the press is delivered).
    bool firstClick_ = false;
};

}  // namespace quorbel
