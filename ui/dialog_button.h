#pragma once
// A button of a dialog, found by its object name; Enter stays with the dialog's default button.
#include <QPushButton>
#include <QString>

namespace quorbel {

inline QPushButton* MakeDialogButton(const char* text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

}  // namespace quorbel
