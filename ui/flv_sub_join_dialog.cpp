// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flv_sub_join_dialog.h"

#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include "ui/control_ids.h"
#include "ui/dialog_button.h"
#include "ui/dialog_units.h"
#include "ui/keyboard_navigation.h"
#include "ui/qt_text.h"

namespace quorbel {

namespace {

// Like MakeDialogButton, but with an absolute geometry, as this dialog places its controls without
// a layout.
QPushButton* PlaceButton(const char* text, const QString& name, const QRect& rect, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setGeometry(rect);
    return button;
}

}  // namespace

CFLVSubJoinDialog::CFLVSubJoinDialog(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setObjectName(QStringLiteral("CFLVSubJoinDialog"));
    setWindowTitle(QStringLiteral("选择要连接起来的视频,并调整顺序"));
    const DialogUnits du(font());
    // place turns a rectangle in dialog units into pixels: with an average width of 6 and a height
    // of 16, place(7, 7, 275, 151) gives x 10, y 14, width 412, height 302.
    auto place = [&du](int x, int y, int w, int h) { return QRect(du.X(x), du.Y(y), du.X(w), du.Y(h)); };

    list_ = new QTreeWidget(this);
    list_->setObjectName(ControlName(JoinControl::List));
    list_->setGeometry(place(7, 7, 275, 151));
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setUniformRowHeights(true);
    list_->setHeaderLabels({QStringLiteral("添加的视频文件")});
    list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Only the low 16 bits of the first stored column width are used as this column's width.
    list_->setColumnWidth(0, session_.settings.Get().columnWidths[0] & 0xFFFF);

    const OkCancelButtons buttons =
        AddOkCancelButtons(*this, nullptr, "按列表的顺序连接这些视频和字幕", "不连接", kWrittenOkCancel);
    buttons.ok->setGeometry(place(205, 162, 50, 14));
    buttons.cancel->setGeometry(place(259, 162, 50, 14));
    auto* up = PlaceButton("↑", ControlName(JoinControl::Up), place(288, 30, 21, 14), this);
    auto* down = PlaceButton("↓", ControlName(JoinControl::Down), place(288, 52, 21, 14), this);
    auto* add = PlaceButton("+", ControlName(JoinControl::Add), place(288, 98, 21, 14), this);
    auto* remove = PlaceButton("-", ControlName(JoinControl::Remove), place(288, 121, 21, 14), this);
    connect(up, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    connect(down, &QPushButton::clicked, this, [this] { MoveSelected(1); });
    connect(add, &QPushButton::clicked, this, &CFLVSubJoinDialog::AddFiles);
    connect(remove, &QPushButton::clicked, this, &CFLVSubJoinDialog::RemoveSelected);
    // The size is fixed because every control was placed at an absolute position inside it.
    setFixedSize(du.Size(316, 183));
    // AddButtonHelp finds the buttons by these object names, so they must match the names given to
    // PlaceButton above.
    AddButtonHelp(*this, {{ControlName(JoinControl::Up), "所选视频上移", QKeySequence(Qt::CTRL | Qt::Key_Up)},
                          {ControlName(JoinControl::Down), "所选视频下移", QKeySequence(Qt::CTRL | Qt::Key_Down)},
                          {ControlName(JoinControl::Add), "添加视频文件", QKeySequence(Qt::Key_Insert)},
                          {ControlName(JoinControl::Remove), "移除所选视频", QKeySequence(Qt::Key_Delete)}});
}

// Rows are rebuilt in joinFiles order, so a row index is also the index into joinFiles;
// RemoveSelected and MoveSelected rely on that.
void CFLVSubJoinDialog::RefillJoinList() {
    list_->clear();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(joinFiles.size()));
    for (const std::string& path : joinFiles) {
        rows.append(new QTreeWidgetItem(QStringList{ToQt(path)}));
    }
    list_->addTopLevelItems(rows);
    list_->clearSelection();
}

int CFLVSubJoinDialog::FirstSelectedRow() const {
    int first = -1;
    // The list allows a single selection, so this yields that row, or -1 when nothing is selected.
    for (QTreeWidgetItem* item : list_->selectedItems()) {
        const int row = list_->indexOfTopLevelItem(item);
        if (first < 0 || row < first) {
            first = row;
        }
    }
    return first;
}

void CFLVSubJoinDialog::AddFiles() {
    FileDialogOptions options;
    options.initialName = FromQt(QDir::currentPath());
    options.filter = "FLV Files (*.flv)|*.flv|All Files (*.*)|*.*||";
    // When nothing is chosen the list and its selection stay as they were.
    const std::vector<std::string> chosen = session_.window.ChooseFilesToOpen(options);
    if (chosen.empty()) {
        return;
    }
    // Files are appended at the end in the order chosen; a path already in the list is added
    // again.
    joinFiles.insert(joinFiles.end(), chosen.begin(), chosen.end());
    RefillJoinList();
}

void CFLVSubJoinDialog::RemoveSelected() {
    const int selected = FirstSelectedRow();
    // A missing selection, or a row beyond joinFiles, does nothing.
    if (selected < 0 || static_cast<size_t>(selected) >= joinFiles.size()) {
        return;
    }
    joinFiles.erase(joinFiles.begin() + selected);
    RefillJoinList();
}

// A move at either end changes nothing but still refills, which clears the selection.
void CFLVSubJoinDialog::MoveSelected(int step) {
    const int selected = FirstSelectedRow();
    if (selected < 0) {
        return;
    }
    const int other = selected + step;
    // With joinFiles [a, b, c] and c selected, step +1 gives other = 3, which is not below 3, so
    // nothing is swapped.
    if (other >= 0 && static_cast<size_t>(other) < joinFiles.size()) {
        std::swap(joinFiles[static_cast<size_t>(selected)], joinFiles[static_cast<size_t>(other)]);
    }
    RefillJoinList();
}

}  // namespace quorbel
