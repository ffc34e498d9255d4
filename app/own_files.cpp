// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/own_files.h"

#include "platform/paths.h"
#include "settings/settings_file.h"

namespace quorbel {

void LoadSettingsFile(Session& session) {
    const std::string path = SettingsFilePath(session.programFolder);
    // Starts from the settings in memory, so any field the file does not set keeps its current
    // value.
    AppSettings settings = session.settings.Get();
    const OwnFileRead read = ReadSettingsFile(path, settings);
    // The settings are stored even when the read found damage, so the lines read before the damage
    // still count.
    session.settings.Set(settings);
    if (!read.damage.empty()) {
        // Recorded with its path here, and told later by TellDamagedFiles.
        session.damagedFiles.Found(path, read.damage);
    }
}

void SaveSettingsFile(Session& session) {
    TellSaveFailure(session, SaveSettingsFile(session.programFolder, session.settings.Get(), session.disk));
}

void TellSaveFailure(Session& session, const std::string& failure) {
    if (failure.empty()) {
        return;
    }
    {
        std::lock_guard lock(session.toldSaveFailuresMutex);
        // insert reports false when this exact failure text was already told, so each path and
        // reason gets one log line and one box.
        if (!session.toldSaveFailures.insert(failure).second) {
            return;
        }
    }
    // The mutex is released before the log and the box, so a modal box does not block other
    // threads reporting failures.
    session.reporting.AppendLog("无法保存文件：" + failure + "\r\n");
    session.window.ShowMessage("无法保存文件：\n" + failure, ApplicationName(), MessageButtons::Ok,
                               MessageOwner::NoOwner);
}

void TellDamagedFiles(Session& session) {
    std::string told;
    // Take empties the record, so a second call tells nothing new. A kept-aside name is preferred
    // over a move failure in each line.
    for (const DamagedFile& file : session.damagedFiles.Take()) {
        std::string line = "文件无法完整读取：" + file.path + "（" + file.reason + "）";
        if (!file.keptAs.empty()) {
            line += "，原文件已保留为 " + file.keptAs;
        } else if (!file.failure.empty()) {
            line += "，无法移开：" + file.failure;
        }
        session.reporting.AppendLog(line + "\r\n");
        // The lines are joined with newlines, so all damaged files share one box.
        told += (told.empty() ? "" : "\n") + line;
    }
    if (!told.empty()) {
        session.window.ShowMessage(told, ApplicationName(), MessageButtons::Ok, MessageOwner::MainWindow);
    }
}

}  // namespace quorbel
