// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/file_name_confirm_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "ui/control_ids.h"
#include "ui/dialog_button.h"
#include "ui/dialog_units.h"
#include "ui/qt_text.h"

namespace quorbel {

CFileNameConfirmDialog::CFileNameConfirmDialog(TaskRecord& record, QWidget* parent)
    : CFileNameConfirmDialog(record.pageUrl, record.saveName, parent) {}

CFileNameConfirmDialog::CFileNameConfirmDialog(const std::string& caption, std::string& name, QWidget* parent)
    : QDialog(parent), name_(name) {
    setObjectName(QStringLiteral("CFileNameConfirmDialog"));
    setWindowTitle(ToQt(caption));
    auto* label = new QLabel(QStringLiteral("保存文件名"), this);
    nameEdit_ = new QLineEdit(ToQt(name), this);
    nameEdit_->setObjectName(ControlName(NameConfirmControl::NameEdit));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(nameEdit_, 1);
    AddOkCancelButtons(*this, layout, "用这个文件名保存", "保留原来的文件名");
    const DialogUnits units(font());
    // The width comes from dialog units, e.g. an average width of 6 px gives 315 × 6 / 4 = 472 px;
    // the height is what the layout asks for.
    resize(units.Size(315, 56).width(), sizeHint().height());
    nameEdit_->setFocus();
    // With the whole name selected, typing replaces the proposed name.
    nameEdit_->selectAll();
}

void CFileNameConfirmDialog::accept() {
    name_ = FromQt(nameEdit_->text());
    QDialog::accept();
}

}  // namespace quorbel
