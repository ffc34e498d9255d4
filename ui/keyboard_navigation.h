// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keyboard around the windows' controls: a tab order in reading order, an Alt+letter key for each main button
// (the buttons keep their texts; the key is named in the tooltip), Ctrl+L to the address box, Delete on list
// entries that can be removed, and a tooltip on every button.
#include <QKeySequence>
#include <QString>
#include <functional>
#include <initializer_list>

class QAbstractItemView;
class QWidget;

namespace quorbel {

class CQuorbelDlg;

struct ButtonHelp {
    QString objectName;
    const char* tip;
    QKeySequence key;  // empty: a tooltip only
};

// Gives each named button of the window its tooltip and, when it has one, its key (which clicks the button while
// it is enabled).
void AddButtonHelp(QWidget& window, std::initializer_list<ButtonHelp> buttons);

// Chains the named controls of the window in this order for Tab and Shift+Tab.
void SetTabOrder(QWidget& window, std::initializer_list<QString> objectNames);

// Delete (and Backspace) on the list runs the action while the list has the focus.
void AddDeleteKey(QAbstractItemView& list, std::function<void()> action);

// The main window's tab order, button keys and tooltips, Ctrl+L, F1 for the About box, Tab out of the task lists,
// Delete on the running list.
void SetUpMainWindowKeyboard(CQuorbelDlg& window);

}  // namespace quorbel
