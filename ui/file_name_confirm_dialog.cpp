#include "ui/file_name_confirm_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/control_ids.h"
#include "ui/dialog_units.h"
#include "ui/keyboard_navigation.h"
#include "ui/qt_text.h"

namespace quorbel {

CFileNameConfirmDialog::CFileNameConfirmDialog(TaskRecord& record, QWidget* parent) : QDialog(parent), record_(record) {
    setObjectName(QStringLiteral("CFileNameConfirmDialog"));
    setWindowTitle(ToQt(record.pageUrl));
    auto* label = new QLabel(QStringLiteral("保存文件名"), this);
    nameEdit_ = new QLineEdit(ToQt(record.saveName), this);
    nameEdit_->setObjectName(ControlName(NameConfirmControl::NameEdit));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(ControlName(DialogButton::Ok));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(ControlName(DialogButton::Cancel));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(nameEdit_, 1);
    layout->addWidget(ok);
    layout->addWidget(cancel);
    const DialogUnits units(font());
    resize(units.Size(315, 56).width(), sizeHint().height());
    nameEdit_->setFocus();
    nameEdit_->selectAll();
    AddButtonHelp(*this, {{ControlName(DialogButton::Ok), "用这个文件名保存", {}},
                          {ControlName(DialogButton::Cancel), "保留原来的文件名", {}}});
}

void CFileNameConfirmDialog::accept() {
    record_.saveName = FromQt(nameEdit_->text());
    QDialog::accept();
}

}  // namespace quorbel
