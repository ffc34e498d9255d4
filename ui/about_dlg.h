// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>
#include <QIcon>

namespace quorbel {

// The program's icon, drawn rather than loaded so that the program needs no resource files.
QIcon ProgramIcon();

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace quorbel
