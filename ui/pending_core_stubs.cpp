// Stand-ins for core functions that other subsystems are still building, so that the window links and runs.
// Removed as soon as the real ones are in.
#include "tasks/intake.h"
#include "tasks/task_runner.h"
#include "tools/join_videos.h"
#include "tools/local_conversion.h"
#include "tools/update_subtitles.h"

namespace quorbel {

bool IntakeTask(MainWindowState&, const std::string&, IntakePath) { return false; }
bool StartDownloads(MainWindowState&) { return true; }
int AddTaskFromClipboard(MainWindowState& window) {
    window.reporting.EnableControl(ControlId::AddressBox, true);
    window.reporting.EnableControl(ControlId::AddButton, true);
    return 0;
}
int RunTaskQueue(MainWindowState&) { return 0; }
bool QueueLocalFiles(MainWindowState&) { return false; }
int ConvertLocalFiles(MainWindowState&) { return 0; }
int UpdateSubtitles(MainWindowState&) { return 0; }
int JoinVideos(std::unique_ptr<JoinRequest>) { return 0; }

}  // namespace quorbel
