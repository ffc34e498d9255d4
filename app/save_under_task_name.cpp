// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/save_under_task_name.h"

#include <ctime>

#include "platform/collision_rename.h"
#include "platform/paths.h"
#include "tasks/task_names.h"

namespace quorbel {
namespace {

// The naming loop gives up after this many new names (a folder that is missing or read-only refuses them all).
constexpr int kMaxRenames = 3;

}  // namespace

SavedUnderName SaveUnderTaskName(Reporting& reporting, TaskRecord& task, const std::string& extension,
                                 const std::string& loggedExtension, const std::vector<std::string>& companions,
                                 const std::function<TransferResult(const std::string& path)>& save,
                                 const std::function<void(const std::string& path)>& refused) {
    for (int renames = 0;; ++renames) {
        const std::string fileName = task.saveName + "." + extension;
        const std::string path = JoinPath(task.saveFolder, fileName);
        std::string taken = path;
        TransferResult result = TransferResult::CannotCreate;
        if (IsUsableSaveName(task.saveName) && IsPlainFileName(fileName)) {
            // When the name itself is taken, save says so and the log names it.
            const bool pathFree = !PathExists(path);
            for (const std::string& companion : companions) {
                const std::string other = JoinPath(task.saveFolder, task.saveName + "." + companion);
                if (pathFree && PathExists(other)) {
                    taken = other;
                    result = TransferResult::AlreadyExists;
                    break;
                }
            }
            if (taken == path) {
                result = save(path);
            }
        } else if (refused) {
            refused(path);
        }
        if ((result != TransferResult::CannotCreate && result != TransferResult::AlreadyExists) ||
            renames == kMaxRenames) {
            return {result, path};
        }
        // Several tasks of one title within one second would take the same stamped name one after another: the
        // name goes on to the first that neither the file nor a companion has.
        const NameTaken nameTaken = [&](const std::string& name) {
            if (PathExists(JoinPath(task.saveFolder, name + "." + extension))) {
                return true;
            }
            for (const std::string& companion : companions) {
                if (PathExists(JoinPath(task.saveFolder, name + "." + companion))) {
                    return true;
                }
            }
            return false;
        };
        if (result == TransferResult::CannotCreate) {
            reporting.AddToLog("Warning: file " + path + " cannot be created...");
            task.saveName =
                RenamedAfterCollision(task.saveName, NameProblem::kCannotCreate, std::time(nullptr), nameTaken);
        } else {
            reporting.AddToLog("Warning: file " + taken + " is exsit...");
            task.saveName = RenamedAfterCollision(task.saveName, NameProblem::kExists, std::time(nullptr), nameTaken);
        }
        reporting.AppendLog("file " + path + " is renameto " + JoinPath(task.saveFolder, task.saveName) + "." +
                            loggedExtension + "\r\n");
    }
}

}  // namespace quorbel
