#pragma once
// The save-name confirmation: the caption shows the task's page address, the edit box its proposed name; OK
// stores the edited name into the record, Cancel leaves it.
#include <QDialog>

#include "tasks/task_record.h"

class QLineEdit;

namespace quorbel {

class CFileNameConfirmDialog : public QDialog {
    Q_OBJECT
  public:
    CFileNameConfirmDialog(TaskRecord& record, QWidget* parent = nullptr);

    void accept() override;

  private:
    TaskRecord& record_;
    QLineEdit* nameEdit_;
};

}  // namespace quorbel
