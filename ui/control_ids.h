// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The control ids of the dialogs (the main window's are ControlId, which the workers use too). A control's object name
// comes from its id through ControlName, so that the window, its keyboard set-up and the tests find a control by the
// id the program knows it by. Ids repeat from one dialog to the next.
#include <QString>
#include <type_traits>

#include "app/window_port.h"

namespace quorbel {

// The OK and Cancel buttons of every dialog (the main window's Start button has OK's id).
enum class DialogButton : int { Ok = 1, Cancel = 2 };

// CConfigDialog, the settings dialog.
enum class ConfigControl : int {
    BrowseFolder = 1002,
    ServerAddress = 1003,
    SaveFolder = 1004,
    DownloadVideo = 1005,
    LoadDefaults = 1007,
    ConvertScrolling = 1008,
    ConvertBottom = 1009,
    ConvertTop = 1010,
    EffectsOnly = 1011,
    FontButton = 1012,
    OldFormat = 1015,
    UseBrowserCache = 1026,
    ScrollBackoff = 1030,
    SpacingBig = 1031,
    SpacingMedium = 1032,
    SpacingSmall = 1033,
    DisplayTime = 1034,
    Presets = 1035,
    SavePreset = 1036,
};

// CFLVSubJoinDialog, the list of videos to join.
enum class JoinControl : int { List = 1014, Up = 1028, Down = 1029, Add = 1030, Remove = 1031 };

// CFileNameConfirmDialog.
enum class NameConfirmControl : int { NameEdit = 1000 };

// The list of each task page.
enum class TaskListId : int { Running = 1014, Finished = 1020, Failed = 1021 };

// "id" and the control's id.
template <typename Id>
requires std::is_enum_v<Id> QString ControlName(Id id) {
    return QStringLiteral("id%1").arg(static_cast<int>(id));
}

// The task lists are named apart: the join dialog, a child of the window too, has a list of the running list's id.
inline QString ControlName(TaskListId id) {
    return QStringLiteral("list%1").arg(static_cast<int>(id));
}

}  // namespace quorbel
