// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The save-name confirmation: the caption shows the task's page address, the edit box its proposed name; OK
// stores the edited name into the record, Cancel leaves it. A preset's name is confirmed the same way.
#include <QDialog>
#include <string>

#include "tasks/task_record.h"

class QLineEdit;

namespace quorbel {

class CFileNameConfirmDialog : public QDialog {
    Q_OBJECT
  public:
    CFileNameConfirmDialog(TaskRecord& record, QWidget* parent = nullptr);
    // The caption and the name it edits.
    CFileNameConfirmDialog(const std::string& caption, std::string& name, QWidget* parent = nullptr);

    void accept() override;

  private:
    std::string& name_;
    QLineEdit* nameEdit_;
};

}  // namespace quorbel
