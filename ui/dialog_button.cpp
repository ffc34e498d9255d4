// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialog_button.h"

#include <QBoxLayout>
#include <QDialog>

#include "ui/control_ids.h"

namespace quorbel {

// The flag set replaces the dialog's flags as a whole: with the customize hint, only the title,
// system menu and close hints listed here are shown.
void UseDialogFrame(QDialog& dialog) {
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint);
}

OkCancelButtons AddOkCancelButtons(QDialog& dialog, QBoxLayout* row, const char* okTip, const char* cancelTip,
                                   OkCancelTexts texts) {
    // The frame is set here, so every dialog that gets these buttons also gets the title-and-close
    // frame.
    UseDialogFrame(dialog);
    const OkCancelButtons buttons{MakeDialogButton(texts.ok, ControlName(DialogButton::Ok), &dialog),
                                  MakeDialogButton(texts.cancel, ControlName(DialogButton::Cancel), &dialog)};
    buttons.ok->setDefault(true);
    // MakeDialogButton turns auto-default off for both; it is turned back on here so that a
    // focused button takes Enter for itself.
    buttons.ok->setAutoDefault(true);
    buttons.cancel->setAutoDefault(true);
    buttons.ok->setToolTip(QString::fromUtf8(okTip));
    buttons.cancel->setToolTip(QString::fromUtf8(cancelTip));
    QObject::connect(buttons.ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(buttons.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // With no row the buttons have only the dialog as parent; the caller then sets their geometry,
    // as the join dialog does.
    if (row != nullptr) {
        row->addWidget(buttons.ok);
        row->addWidget(buttons.cancel);
    }
    return buttons;
}

}  // namespace quorbel
