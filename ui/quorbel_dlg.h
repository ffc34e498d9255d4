// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: owns the settings, the task lists and the reporting state, lays out its controls from its
// client size, starts the workers from its buttons and carries out their requests on the GUI thread.
// Its own dialogs are modal to it alone, so that boxes workers show without owner stay usable meanwhile.
#include <QDialog>
#include <QElapsedTimer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/session.h"
#include "app/workers.h"
#include "tools/join_videos.h"
#include "ui/desktop_shell.h"
#include "ui/video_download_status.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace quorbel {

class CAddressEdit;
class TaskPage;

// What the buttons start. The program uses the core's functions; tests put recorders here.
struct ButtonActions {
    std::function<bool(Session&)> startDownloads;
    std::function<int(Session&)> runTaskQueue;
    std::function<int(Session&)> addTaskFromClipboard;
    std::function<int(Session&, const std::vector<std::string>&)> addTasks;
    std::function<bool(Session&)> queueLocalFiles;
    std::function<int(Session&)> convertLocalFiles;
    std::function<int(Session&)> updateSubtitles;
    std::function<int(std::unique_ptr<JoinRequest>)> joinVideos;
    // Runs a worker. Empty: on a thread of the window's own, joined when the window closes; tests put their own.
    std::function<void(std::function<void()>)> startWorker;
};
ButtonActions CoreButtonActions();

// Where LayoutControls puts each control (by object name) for a client area of width x height pixels.
struct ControlPlace {
    QString objectName;
    QRect rect;
};
std::vector<ControlPlace> LayoutPlan(int width, int height);

class CQuorbelDlg : public QDialog, public WindowPort {
    Q_OBJECT
  public:
    // Builds the window and runs its start-up: settings defaults, the settings file of the program folder, the task
    // file of the state folder, the layout.
    explicit CQuorbelDlg(ProgramFolders folders, SiteConfig site = {}, ButtonActions actions = CoreButtonActions(),
                         DesktopShell shell = SystemDesktopShell());
    ~CQuorbelDlg() override;

    Session& State() { return state_; }
    TaskPage& Page(TaskView view);

    // Window port: each request runs on the GUI thread and returns when it is done.
    // A transfer error is told in Chinese; libcurl's own text goes to the log.
    void ShowTransferFault(const TransferFault& fault) override;
    void ShowLogText(const std::string& wholeLog) override;
    void SetStatusText(const std::string& text) override;
    void SetProgress(int percent) override;
    void SetCaption(const std::string& text) override;
    void EnableControl(ControlId id, bool enabled) override;
    std::string AddressBoxText() override;
    void StartSpeedTimer() override;
    void StopSpeedTimer() override;
    // A desktop notice when the window is not the active one.
    void QueueEnded(int finished, int failed) override;
    void RefreshTaskView(TaskView view) override;
    int SelectedFinishedRow() override;
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageButtons buttons,
                              MessageOwner owner) override;
    void ConfirmSaveName(TaskRecord& record) override;
    ClipboardText ReadClipboardText() override;
    std::vector<std::string> ChooseFilesToOpen(const FileDialogOptions& options) override;
    std::optional<std::string> ChooseFileToSave(const FileDialogOptions& options) override;

    void LayoutControls();
    void ShowAboutBox();
    // Page addresses from outside the window (its command line, a drop) go through Add, one after the other, on a
    // worker; refused while an Add is still running.
    bool AddAddresses(std::vector<std::string> addresses);
    // Tells in the log, from a worker, when nothing answers at the server address.
    void CheckSiteAnswers();
    // Cancels the running task, stops the runner and waits for every worker, carrying out their requests meanwhile
    // (a box still open is answered as Esc would answer it); the window then has no worker left. Idempotent.
    void EndWorkers();

  public slots:
    // The close box and the menu's 退出 end here: the settings and the task file are written before the window goes.
    void reject() override;

  protected:
    // Esc closes dialogs, never the window: a stray key must not end the program.
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void CreateControls();
    // The first start's column widths: what each column's header and cells need.
    void FitColumnsToContent();
    // The window's size when it opens where the window manager puts it.
    QSize DefaultSize() const;
    void OnStart();
    // Runs the queue without reading the address box: a task queued again from its list starts at once.
    void StartQueue();
    void OnAdd();
    void OnSettings();
    bool LeaveRunningTask();
    void OnConvertLocal();
    void OnUpdateSubtitles();
    void OnJoin();
    void OnTabChanged(int index);
    void OnSpeedTimer();
    void CloseSteps();
    void PlaceWithFrame();
    void StartWorker(std::function<void()> work);
    void AnswerOpenBoxes();
    QWidget* Control(ControlId id);

    Session state_;
    ButtonActions actions_;
    DesktopShell shell_;
    bool closed_ = false;
    bool closing_ = false;  // the workers are being ended: requests that would wait on the user are answered at once
    double scale_ = 1.0;    // the layout's pixel numbers grow with the UI font
    bool shownBefore_ = false;
    // From the first show until the window manager has settled: meanwhile a frame it puts off the screen is fitted.
    QElapsedTimer shownAt_;

    QWidget* banner_ = nullptr;
    QPushButton* settingsButton_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    TaskPage* pages_[3] = {};
    QPushButton* addButton_ = nullptr;
    QPushButton* joinButton_ = nullptr;
    QPushButton* updateButton_ = nullptr;
    QPushButton* convertButton_ = nullptr;
    QLabel* addressLabel_ = nullptr;
    CAddressEdit* addressBox_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPlainTextEdit* logBox_ = nullptr;
    QLineEdit* statusLine_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLineEdit* speedDisplay_ = nullptr;
    QTimer speedTimer_;                // timer 1
    VideoDownloadStatus videoStatus_;  // the figures the speed timer adds to the status line
    // Last, so that it goes first: no worker outlives what it uses.
    Workers workers_;
};

}  // namespace quorbel
