// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Choosing the local videos to join and putting them in play order.
#include <QDialog>
#include <string>
#include <vector>

#include "app/session.h"

class QTreeWidget;

namespace quorbel {

class CFLVSubJoinDialog : public QDialog {
    Q_OBJECT
  public:
    CFLVSubJoinDialog(Session& session, QWidget* parent = nullptr);

    // Rebuilds the rows from joinFiles; no row is selected afterwards.
    void RefillJoinList();

    // The chosen paths in play order; may hold a path more than once. Left here for the caller after OK.
    std::vector<std::string> joinFiles;

  private:
    void AddFiles();
    void RemoveSelected();
    void MoveSelected(int step);
    int FirstSelectedRow() const;

    Session& session_;
    QTreeWidget* list_;
};

}  // namespace quorbel
