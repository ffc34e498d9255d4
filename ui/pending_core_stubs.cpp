// Stand-ins for core functions that other subsystems are still building, so that the window links and runs.
// Removed as soon as the real ones are in.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "settings/settings_file.h"
#include "tasks/intake.h"
#include "tasks/task_file.h"
#include "tasks/task_runner.h"
#include "text/c_numbers.h"
#include "text/paths.h"
#include "tools/join_videos.h"
#include "tools/local_conversion.h"
#include "tools/update_subtitles.h"
#include "ui/pending_presets.h"
#include "ui/qt_text.h"

namespace quorbel {

std::string SettingsFilePath(const std::string& programFolder) { return JoinPath(programFolder, "tivok.conf"); }
std::string DefaultsFilePath(const std::string& programFolder) { return JoinPath(programFolder, "default.conf"); }
int LoadSettingsFile(const std::string&, AppSettings&) { return -1; }
void SaveSettingsFile(const std::string&, const AppSettings&) {}

std::string TaskFilePath(const std::string& programFolder) { return JoinPath(programFolder, "tivok.task"); }
void SaveTaskFile(MainWindowState&) {}
void LoadTaskFile(MainWindowState& window) { CommitTaskLists(window); }
void CommitTaskLists(MainWindowState& window) {
    window.window.RefreshTaskView(TaskView::Running);
    window.window.RefreshTaskView(TaskView::Finished);
    window.window.RefreshTaskView(TaskView::Failed);
    SaveTaskFile(window);
}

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

namespace {

QStringList ReadLines(const std::string& path) {
    QFile file(ToQt(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
    return lines;
}

int Int(const QString& line) { return CAtoi(FromQt(line)); }

void ReadTail(const QStringList& lines, qsizetype at, AppSettings& settings) {
    if (at < lines.size()) settings.fontName = FromQt(lines[at]);
    if (at + 1 < lines.size()) settings.spacingBig = Int(lines[at + 1]);
    if (at + 2 < lines.size()) settings.spacingMedium = Int(lines[at + 2]);
    if (at + 3 < lines.size()) settings.spacingSmall = Int(lines[at + 3]);
    if (at + 4 < lines.size()) settings.displayTime = CAtof(FromQt(lines[at + 4]));
}

}  // namespace

std::vector<std::string> ListPresetNames(const std::string& programFolder) {
    std::vector<std::string> names;
    for (const QFileInfo& file : QDir(ToQt(programFolder)).entryInfoList({QStringLiteral("*.tcfg")}, QDir::Files)) {
        names.push_back(FromQt(file.completeBaseName()));
    }
    return names;
}

int LoadPresetFile(const std::string& path, AppSettings& settings) {
    const QStringList lines = ReadLines(path);
    if (lines.size() < 7 || lines[0] != QStringLiteral("1.23")) {
        return -1;
    }
    settings.convertScrolling = Int(lines[1]) == 1;
    settings.convertBottom = Int(lines[2]) == 1;
    settings.convertTop = Int(lines[3]) == 1;
    settings.effectsOnly = Int(lines[4]) == 1;
    settings.newFormat = Int(lines[5]) == 0 ? 0 : 1;
    settings.scrollBackoff = Int(lines[6]) == 1;
    ReadTail(lines, 7, settings);
    return 0;
}

int LoadDefaultsConversion(const std::string&, AppSettings&) { return -1; }

void SavePresetFile(const std::string& path, const AppSettings& s) {
    QFile file(ToQt(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return;
    }
    std::string text = "1.23\r\n";
    for (int value : {s.convertScrolling, s.convertBottom, s.convertTop, s.effectsOnly, s.newFormat, s.scrollBackoff}) {
        text += FormatInt(value) + "\r\n";
    }
    text += s.fontName + "\r\n";
    for (int value : {s.spacingBig, s.spacingMedium, s.spacingSmall}) {
        text += FormatInt(value) + "\r\n";
    }
    text += FormatFixed(s.displayTime) + "\r\n";
    file.write(text.data(), static_cast<qint64>(text.size()));
}

std::string ProposedPresetName(const std::string& programFolder) {
    for (int n = 1;; ++n) {
        const std::string name = "当前配置" + FormatInt(n);
        if (!PathExists(JoinPath(programFolder, name + ".tcfg"))) {
            return name;
        }
    }
}

std::string PresetFilePath(const std::string& programFolder, const std::string& name) {
    std::string path = JoinPath(programFolder, name);
    if (path.find(".tcfg") == std::string::npos) {
        path += ".tcfg";
    }
    return path;
}

}  // namespace quorbel
