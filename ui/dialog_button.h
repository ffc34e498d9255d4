// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The buttons of a dialog, found by their object names; Enter stays with the dialog's default button.
#include <QPushButton>
#include <QString>

class QBoxLayout;
class QDialog;

namespace quorbel {

inline QPushButton* MakeDialogButton(const char* text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

struct OkCancelButtons {
    QPushButton* ok;
    QPushButton* cancel;
};

// The OK and Cancel buttons that end every dialog: named after their ids, with their tooltips, wired to accept and
// reject. OK is the default button; Enter on a focused Cancel cancels. They go at the end of row; without a row the
// dialog places them itself. Their texts are the program's language, 确定 and 取消, except where a dialog's own
// texts are given as "OK" and "Cancel" (kWrittenOkCancel).
struct OkCancelTexts {
    const char* ok;
    const char* cancel;
};
inline constexpr OkCancelTexts kChineseOkCancel{"确定", "取消"};
inline constexpr OkCancelTexts kWrittenOkCancel{"OK", "Cancel"};
OkCancelButtons AddOkCancelButtons(QDialog& dialog, QBoxLayout* row, const char* okTip, const char* cancelTip,
                                   OkCancelTexts texts = kChineseOkCancel);

// The frame of a dialog: a title and a close box, neither minimise nor maximise.
void UseDialogFrame(QDialog& dialog);

}  // namespace quorbel
