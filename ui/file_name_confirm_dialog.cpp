#include "ui/file_name_confirm_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "ui/control_ids.h"
#include "ui/dialog_button.h"
#include "ui/dialog_units.h"
#include "ui/qt_text.h"

namespace quorbel {

CFileNameConfirmDialog::CFileNameConfirmDialog(TaskRecord& record, QWidget* parent) : QDialog(parent), record_(record) {
    setObjectName(QStringLiteral("CFileNameConfirmDialog"));
    setWindowTitle(ToQt(record.pageUrl));
    auto* label = new QLabel(QStringLiteral("保存文件名"), this);
    nameEdit_ = new QLineEdit(ToQt(record.saveName), this);
    nameEdit_->setObjectName(ControlName(NameConfirmControl::NameEdit));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(nameEdit_, 1);
    AddOkCancelButtons(*this, layout, "用这个文件名保存", "保留原来的文件名");
    const DialogUnits units(font());
    resize(units.Size(315, 56).width(), sizeHint().height());
    nameEdit_->setFocus();
    nameEdit_->selectAll();
}

void CFileNameConfirmDialog::accept() {
    record_.saveName = FromQt(nameEdit_->text());
    QDialog::accept();
}

}  // namespace quorbel
