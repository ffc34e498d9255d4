#pragma once
// A button of a dialog, found by its object name; Enter stays with the dialog's default button.
#include <QPushButton>
#include <QString>

namespace quorbel {

inline QPushButton* MakeDialogButton(const char* text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

}  // namespace quorbel
