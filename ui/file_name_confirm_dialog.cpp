#include "ui/file_name_confirm_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/dialog_units.h"
#include "ui/keyboard_navigation.h"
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
    nameEdit_->setObjectName(QStringLiteral("id1000"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("id1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("id2"));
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
    AddButtonHelp(*this, {{"id1", "用这个文件名保存", {}}, {"id2", "保留原来的文件名", {}}});
}

void CFileNameConfirmDialog::accept() {
    name_ = FromQt(nameEdit_->text());
    QDialog::accept();
}

}  // namespace quorbel
