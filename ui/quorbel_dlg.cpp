// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/quorbel_dlg.h"

#include <QAction>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QWindow>

#include "app/intake.h"
#include "app/own_files.h"
#include "app/session_task_file.h"
#include "app/task_runner.h"
#include "app/unreachable_site.h"
#include "app/worker_guard.h"
#include "platform/partial_files.h"
#include "platform/paths.h"
#include "settings/settings_file.h"
#include "tools/local_conversion.h"
#include "tools/update_subtitles.h"
#include "ui/about_dlg.h"
#include "ui/address_edit.h"
#include "ui/click_action.h"
#include "ui/config_dialog.h"
#include "ui/control_ids.h"
#include "ui/dialog_units.h"
#include "ui/dropped_addresses.h"
#include "ui/flv_sub_join_dialog.h"
#include "ui/gui_thread.h"
#include "ui/keyboard_navigation.h"
#include "ui/qt_text.h"
#include "ui/task_pages.h"
#include "ui/window_placement.h"
#include "ui/window_scale.h"

namespace quorbel {

namespace {

// The sample page of the address box, on the server the settings name when the build's sample lives on the build's
// comment server (the demo site): a server moved to another port moves the sample with it.
QString SampleAddress(const std::string& serverAddress) {
    const QString sample = QStringLiteral(QUORBEL_SAMPLE_PAGE);
    const QString buildServer = QStringLiteral(QUORBEL_COMMENT_SERVER);
    const QString prefix = QStringLiteral("http://") + buildServer + QLatin1Char('/');
    if (serverAddress.empty() || !sample.startsWith(prefix)) {
        return sample;
    }
    return QStringLiteral("http://") + ToQt(serverAddress) + sample.mid(prefix.size() - 1);
}

// The whole window, frame included, is never smaller than this.
constexpr int kMinimumWindowWidth = 573;
constexpr int kMinimumWindowHeight = 492;

// The picture above the tabs.
class Banner : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, height());
        sky.setColorAt(0, QColor(0x2a, 0x6f, 0xc9));
        sky.setColorAt(1, QColor(0x8f, 0xc3, 0xf5));
        painter.fillRect(rect(), sky);
        painter.drawPixmap(8, (height() - 40) / 2, ProgramIcon().pixmap(40, 40));
        QFont title = font();
        title.setPixelSize(24);
        title.setBold(true);
        painter.setFont(title);
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(56, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Quorbel"));
    }
};

QPushButton* MakeButton(const char* text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

ButtonActions CoreButtonActions() {
    ButtonActions actions;
    // Lambdas rather than function names: several of these are overloaded with versions that take fakes.
    actions.startDownloads = [](Session& window) { return StartDownloads(window); };
    actions.runTaskQueue = [](Session& window) { return RunTaskQueue(window); };
    actions.addTaskFromClipboard = [](Session& window) { return AddTaskFromClipboard(window); };
    actions.addTasks = [](Session& window, const std::vector<std::string>& addresses) {
        return AddTasks(window, addresses);
    };
    actions.queueLocalFiles = [](Session& window) { return QueueLocalFiles(window); };
    actions.convertLocalFiles = [](Session& window) { return ConvertLocalFiles(window); };
    actions.updateSubtitles = [](Session& window) { return UpdateSubtitles(window); };
    actions.joinVideos = [](std::unique_ptr<JoinRequest> request) { return JoinVideos(std::move(request)); };
    return actions;
}

std::vector<ControlPlace> LayoutPlan(int W, int H) {
    const int T = H / 2 + 61;  // the bottom of the tab control
    return {
        {ControlName(ControlId::Banner), {(W - 243) / 2, 0, W - 2 * ((W - 243) / 2), 61}},
        {ControlName(ControlId::SettingsButton), {W - 63, 13, 50, 22}},
        {ControlName(ControlId::TabControl), {13, 61, W - 26, H / 2}},
        {ControlName(ControlId::AddButton), {(W - 516) / 2 + 13, T + 5, 120, 22}},
        {ControlName(ControlId::JoinButton), {W - 383, T + 5, 120, 22}},
        {ControlName(ControlId::UpdateSubtitlesButton), {W - 258, T + 5, 120, 22}},
        {ControlName(ControlId::ConvertLocalButton), {W - 133, T + 5, 120, 22}},
        {QStringLiteral("addressLabel"), {13, T + 32, 50, 22}},
        {ControlName(ControlId::AddressBox), {68, T + 32, W - 206, 22}},
        {ControlName(ControlId::StartButton), {W - 133, T + 32, 120, 22}},
        {ControlName(ControlId::LogBox), {13, T + 59, W - 26, H - 55 - (T + 59)}},
        {ControlName(ControlId::StatusLine), {13, H - 50, W - 26, 22}},
        {ControlName(ControlId::ProgressBar), {13, H - 23, W - 131, 10}},
        {ControlName(ControlId::SpeedDisplay), {W - 113, H - 23, 100, 10}},
    };
}

CQuorbelDlg::CQuorbelDlg(ProgramFolders folders, SiteConfig site, ButtonActions actions, DesktopShell shell)
    : QDialog(nullptr, Qt::Window),
      state_(*this, std::move(folders), std::move(site)),
      actions_(std::move(actions)),
      shell_(std::move(shell)) {
    setObjectName(QStringLiteral("CQuorbelDlg"));
    setWindowTitle(QStringLiteral("Quorbel - 新年快乐"));
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    setAcceptDrops(true);  // page addresses dropped anywhere on the window are added
    scale_ = WindowScale(font());
    CreateControls();

    auto* about = new QAction(QStringLiteral("关于 Quorbel(&A)..."), this);
    about->setObjectName(QStringLiteral("aboutAction"));
    connect(about, &QAction::triggered, this, &CQuorbelDlg::ShowAboutBox);
    banner_->addAction(about);
    banner_->setContextMenuPolicy(Qt::ActionsContextMenu);
    addAction(about);
    auto* quit = new QAction(QStringLiteral("退出(&X)"), this);
    quit->setObjectName(QStringLiteral("quitAction"));
    connect(quit, &QAction::triggered, this, &CQuorbelDlg::close);
    addAction(quit);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    SetUpMainWindowKeyboard(*this);
    RunOnClick(*banner_, [this] { ShowAboutBox(); });
    banner_->setCursor(Qt::PointingHandCursor);
    banner_->setToolTip(QStringLiteral("关于 Quorbel"));

    speedTimer_.setInterval(1000);
    connect(&speedTimer_, &QTimer::timeout, this, &CQuorbelDlg::OnSpeedTimer);

    updateButton_->setEnabled(false);  // the running page is selected
    const bool firstStart = !PathExists(SettingsFilePath(state_.programFolder));
    LoadSettingsFile(state_);
    addressBox_->setText(SampleAddress(state_.settings.Get().serverAddress));
    for (TaskPage* page : pages_) {
        page->ApplyColumnWidths();
    }
    LoadTaskFile(state_);
    // What a killed run left half written (a remux's part file) goes at the start, not only at the next download.
    RemoveUnfinishedFiles(state_.unfinishedRecords);
    if (firstStart) {
        FitColumnsToContent();
    }
    resize(DefaultSize());
    LayoutControls();
}

void CQuorbelDlg::FitColumnsToContent() {
    // The written widths cut the status column's own header ("任"); each column is as wide as its header and its
    // cells need, within a bound, and never narrower than the written width.
    AppSettings settings = state_.settings.Get();
    const int most = fontMetrics().horizontalAdvance(QLatin1Char('x')) * 70;
    // The start and end columns hold time stamps even while the lists are empty.
    const int stamp = fontMetrics().horizontalAdvance(QStringLiteral("00-00-00 00:00:00")) + Scaled(12, scale_);
    for (const size_t column : {size_t{4}, size_t{5}}) {
        settings.columnWidths[column] = std::max(settings.columnWidths[column], stamp);
    }
    for (TaskPage* page : pages_) {
        const std::vector<int> wanted = page->ContentWidths();
        for (size_t column = 0; column < wanted.size() && column < settings.columnWidths.size(); ++column) {
            const int width = std::min(wanted[column], most);
            settings.columnWidths[column] = std::max(settings.columnWidths[column], width);
        }
    }
    state_.settings.Set(settings);
    for (TaskPage* page : pages_) {
        page->ApplyColumnWidths();
    }
}

QSize CQuorbelDlg::DefaultSize() const {
    // Wide enough for the lists' columns (full names and addresses), within most of the screen; never below the
    // written size or the layout's minimum.
    const DialogUnits units(font());
    const QSize minimum = units.Size(319, 261).expandedTo(
        QSize(Scaled(kMinimumWindowWidth, scale_), Scaled(kMinimumWindowHeight, scale_)));
    int columns = 0;
    for (const int width : state_.settings.Get().columnWidths) {
        columns += width & 0xFFFF;
    }
    QSize wanted(columns + Scaled(2 * 13 + 2 * 8 + 30, scale_), Scaled(620, scale_));
    if (const QScreen* shown = screen()) {
        const QSize available = shown->availableGeometry().size();
        wanted = wanted.boundedTo(QSize(available.width() * 9 / 10, available.height() * 4 / 5));
    }
    return wanted.expandedTo(minimum);
}

CQuorbelDlg::~CQuorbelDlg() {
    EndWorkers();
}

void CQuorbelDlg::CreateControls() {
    banner_ = new Banner(this);
    banner_->setObjectName(ControlName(ControlId::Banner));
    settingsButton_ = MakeButton("设置", ControlName(ControlId::SettingsButton), this);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(ControlName(ControlId::TabControl));
    pages_[0] = new CCurrentTaskViewDialog(state_);
    pages_[1] = new CSuccessTaskViewDialog(state_, shell_);
    auto* failedPage = new CErrorTaskViewDialog(state_, shell_);
    failedPage->SetStartQueue([this] { StartQueue(); });
    pages_[2] = failedPage;
    tabs_->addTab(pages_[0], QStringLiteral("正在进行"));
    tabs_->addTab(pages_[1], QStringLiteral("已完成"));
    tabs_->addTab(pages_[2], QStringLiteral("出错未完成"));

    addButton_ = MakeButton("↑添加↑", ControlName(ControlId::AddButton), this);
    joinButton_ = MakeButton("连接本地视频字幕", ControlName(ControlId::JoinButton), this);
    updateButton_ = MakeButton("更新字幕", ControlName(ControlId::UpdateSubtitlesButton), this);
    convertButton_ = MakeButton("仅转换本地字幕", ControlName(ControlId::ConvertLocalButton), this);

    addressLabel_ = new QLabel(QStringLiteral("地址栏："), this);
    addressLabel_->setObjectName(QStringLiteral("addressLabel"));
    addressLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    addressBox_ = new CAddressEdit(this);
    addressBox_->setObjectName(ControlName(ControlId::AddressBox));
    startButton_ = MakeButton("开始下载", ControlName(ControlId::StartButton), this);
    startButton_->setDefault(true);

    logBox_ = new QPlainTextEdit(this);
    logBox_->setObjectName(ControlName(ControlId::LogBox));
    logBox_->setReadOnly(true);
    statusLine_ = new QLineEdit(this);
    statusLine_->setObjectName(ControlName(ControlId::StatusLine));
    statusLine_->setReadOnly(true);
    statusLine_->setAlignment(Qt::AlignCenter);
    statusLine_->setEnabled(false);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(ControlName(ControlId::ProgressBar));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    speedDisplay_ = new QLineEdit(this);
    speedDisplay_->setObjectName(ControlName(ControlId::SpeedDisplay));
    speedDisplay_->setReadOnly(true);
    speedDisplay_->setFrame(false);
    speedDisplay_->setFocusPolicy(Qt::NoFocus);
    speedDisplay_->setTextMargins(0, 0, 0, 0);
    speedDisplay_->setContentsMargins(0, 0, 0, 0);
    // The display is ten pixels high: a font that fits keeps its text readable.
    QFont small = speedDisplay_->font();
    small.setPixelSize(Scaled(10, scale_));
    speedDisplay_->setFont(small);
    speedDisplay_->setStyleSheet(QStringLiteral("QLineEdit { padding: 0px; margin: 0px; background: transparent; }"));

    connect(startButton_, &QPushButton::clicked, this, &CQuorbelDlg::OnStart);
    connect(addButton_, &QPushButton::clicked, this, &CQuorbelDlg::OnAdd);
    connect(settingsButton_, &QPushButton::clicked, this, &CQuorbelDlg::OnSettings);
    connect(convertButton_, &QPushButton::clicked, this, &CQuorbelDlg::OnConvertLocal);
    connect(updateButton_, &QPushButton::clicked, this, &CQuorbelDlg::OnUpdateSubtitles);
    connect(joinButton_, &QPushButton::clicked, this, &CQuorbelDlg::OnJoin);
    connect(tabs_, &QTabWidget::currentChanged, this, &CQuorbelDlg::OnTabChanged);
}

TaskPage& CQuorbelDlg::Page(TaskView view) {
    return *pages_[static_cast<int>(view)];
}

void CQuorbelDlg::LayoutControls() {
    for (const ControlPlace& place : ScaledLayoutPlan(width(), height(), scale_)) {
        if (QWidget* control = findChild<QWidget*>(place.objectName, Qt::FindDirectChildrenOnly)) {
            control->setGeometry(place.rect);
        }
    }
}

void CQuorbelDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutControls();
    PlaceWithFrame();
}

void CQuorbelDlg::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    PlaceWithFrame();
}

void CQuorbelDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The first placement ran before the window manager put its frame around the window, taking the client area for
// the whole window; once the frame is known, the whole window, title bar included, is fitted into the screen.
void CQuorbelDlg::PlaceWithFrame() {
    // Only while the window manager settles: later the user places the window, even partly off the screen.
    constexpr qint64 kSettleMs = 2500;
    if (!shownAt_.isValid() || shownAt_.elapsed() > kSettleMs) {
        return;
    }
    // A frame no taller than the client area is not there yet (or is caught halfway through a change).
    if (frameGeometry().height() <= geometry().height() || frameGeometry().width() < geometry().width()) {
        return;
    }
    const QScreen* screen = this->screen();
    if (screen != nullptr && screen->availableGeometry().contains(frameGeometry())) {
        return;
    }
    PlaceMainWindow(*this, state_.options,
                    QSize(Scaled(kMinimumWindowWidth, scale_), Scaled(kMinimumWindowHeight, scale_)), true);
}

// The minimum counts the frame, which is known only once the window is on the screen.
void CQuorbelDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    PlaceMainWindow(*this, state_.options,
                    QSize(Scaled(kMinimumWindowWidth, scale_), Scaled(kMinimumWindowHeight, scale_)), !shownBefore_);
    if (!shownBefore_) {
        shownAt_.start();
        // Own files found damaged at the start are told once the window is there to own the box.
        QTimer::singleShot(0, this, [this] { RunGuarded(*this, [this] { TellDamagedFiles(state_); }); });
        // Not every window manager moves or resizes the window when it frames it: look again a little later.
        for (const int delay : {100, 400, 1500, 2400}) {
            QTimer::singleShot(delay, this, [this] { PlaceWithFrame(); });
        }
    }
    shownBefore_ = true;
}

void CQuorbelDlg::OnTabChanged(int index) {
    updateButton_->setEnabled(index == 1);
}

void CQuorbelDlg::OnStart() {
    // One runner at a time, decided here before any worker starts. Intake may read the page from the network, so it
    // runs on the worker too: the window keeps painting, with Start disabled and a busy cursor until intake decides.
    if (!ClaimStart(state_)) {
        return;
    }
    setCursor(Qt::BusyCursor);
    StartWorker([this] {
        RunGuarded(*this, [&] {
            if (actions_.startDownloads(state_)) {
                OnGuiThread(this, [this] { unsetCursor(); });
                actions_.runTaskQueue(state_);
            }
        });
        OnGuiThread(this, [this] {
            unsetCursor();
            ReleaseStart(state_);
        });
    });
}

void CQuorbelDlg::StartQueue() {
    if (!ClaimStart(state_)) {
        state_.reporting.AppendLog(state_.runnerClaimed ? "任务已加入队列，将在正在进行的任务之后开始.\r\n"
                                                        : "任务已加入队列，本地转换结束后请按“开始下载”.\r\n");
        return;
    }
    StartWorker([this] {
        RunGuarded(*this, [&] { actions_.runTaskQueue(state_); });
        OnGuiThread(this, [this] { ReleaseStart(state_); });
    });
}

void CQuorbelDlg::OnAdd() {
    HoldAddControls(state_);
    StartWorker([this] { RunGuarded(*this, [this] { actions_.addTaskFromClipboard(state_); }); });
}

bool CQuorbelDlg::AddAddresses(std::vector<std::string> addresses) {
    if (addresses.empty() || !addButton_->isEnabled()) {
        return false;
    }
    HoldAddControls(state_);
    StartWorker(
        [this, addresses = std::move(addresses)] { RunGuarded(*this, [&] { actions_.addTasks(state_, addresses); }); });
    return true;
}

void CQuorbelDlg::CheckSiteAnswers() {
    StartWorker([this] { RunGuarded(*this, [this] { ReportUnreachableSite(state_); }); });
}

void CQuorbelDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (addButton_->isEnabled() && !DroppedAddresses(*event->mimeData()).empty()) {
        event->acceptProposedAction();
    }
}

void CQuorbelDlg::dropEvent(QDropEvent* event) {
    if (AddAddresses(DroppedAddresses(*event->mimeData()))) {
        event->acceptProposedAction();
    }
}

void CQuorbelDlg::OnSettings() {
    const QString sampleBefore = SampleAddress(state_.settings.Get().serverAddress);
    CConfigDialog dialog(state_, this);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.exec();
    // The sample follows the server it is on, unless the user put an address of their own in the box.
    if (addressBox_->text() == sampleBefore) {
        addressBox_->setText(SampleAddress(state_.settings.Get().serverAddress));
    }
}

void CQuorbelDlg::OnConvertLocal() {
    // The conversion and the runner share the current comment file: neither starts while the other runs, and the
    // controls the conversion disables are disabled while its file dialog is open, so that Start cannot slip in.
    if (!ClaimLocalConversion(state_)) {
        return;
    }
    bool started = false;
    RunGuarded(*this, [&] {
        if (actions_.queueLocalFiles(state_)) {
            StartWorker([this] {
                RunGuarded(*this, [this] { actions_.convertLocalFiles(state_); });
                OnGuiThread(this, [this] { ReleaseLocalConversion(state_); });
            });
            started = true;
        }
    });
    if (!started) {
        ReleaseLocalConversion(state_);
    }
}

void CQuorbelDlg::OnUpdateSubtitles() {
    StartWorker([this] { RunGuarded(*this, [this] { actions_.updateSubtitles(state_); }); });
}

void CQuorbelDlg::OnJoin() {
    CFLVSubJoinDialog dialog(state_, this);
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    auto request = std::make_unique<JoinRequest>(JoinRequest{state_, dialog.joinFiles});
    // The worker takes the request over; std::function needs a copyable callable, hence the shared holder.
    auto holder = std::make_shared<std::unique_ptr<JoinRequest>>(std::move(request));
    StartWorker([this, holder] { RunGuarded(*this, [&] { actions_.joinVideos(std::move(*holder)); }); });
}

void CQuorbelDlg::OnSpeedTimer() {
    speedDisplay_->setText(ToQt(state_.reporting.SpeedTick()));
    Page(TaskView::Running)
        .Model()
        .SetFigures(videoStatus_.Figures(state_.reporting.BytesReceived(), progressBar_->value()));
}

void CQuorbelDlg::ShowAboutBox() {
    CAboutDlg about(this);
    about.setWindowModality(Qt::WindowModal);
    about.exec();
}

void CQuorbelDlg::reject() {
    if (state_.runnerClaimed && !LeaveRunningTask()) {
        return;
    }
    CloseSteps();
    QDialog::reject();
}

// Leaving with a task in progress asks first; leaving cancels it, so that the files it wrote so far are removed and
// it waits in the failed list for the next start instead of leaving parts behind.
bool CQuorbelDlg::LeaveRunningTask() {
    // The caption names the program: the window's own names the task in progress.
    QMessageBox box(QMessageBox::Question, ToQt(ApplicationName()),
                    QStringLiteral("还有任务正在进行，确定要退出吗？未完成的文件将被删除。"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("leaveBox"));
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes) {
        return false;
    }
    // The runner notices within a fraction of a second; it may still need the window while it ends its task.
    EndWorkers();
    state_.runningTaskFiles.RemoveAll();
    return true;
}

void CQuorbelDlg::StartWorker(std::function<void()> work) {
    if (actions_.startWorker) {
        actions_.startWorker(std::move(work));
    } else {
        workers_.Start(std::move(work));
    }
}

void CQuorbelDlg::EndWorkers() {
    closing_ = true;
    state_.stopRunner = true;
    state_.cancelTask = true;
    while (!workers_.AllEnded()) {
        AnswerOpenBoxes();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    workers_.JoinAll();
}

// The boxes and file dialogs that workers opened without owner: a window that closes takes them with it.
void CQuorbelDlg::AnswerOpenBoxes() {
    for (QDialog* dialog : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (dialog->isVisible() && dialog->windowModality() == Qt::NonModal) {
            dialog->reject();
        }
    }
}

void CQuorbelDlg::CloseSteps() {
    if (closed_) {
        return;
    }
    closed_ = true;
    // The runner's last commit and every worker's files are done before the settings and the lists are saved.
    EndWorkers();
    speedTimer_.stop();
    // The frame's position and the client size; a maximised window keeps the place it had before.
    const QPoint frameOffset = geometry().topLeft() - pos();
    SaveWindowGeometry(state_.options,
                       isMaximized() ? normalGeometry().translated(-frameOffset) : QRect(pos(), size()));
    SaveSettingsFile(state_);
    SaveTaskFile(state_);
}

QWidget* CQuorbelDlg::Control(ControlId id) {
    switch (id) {
        case ControlId::StartButton:
            return startButton_;
        case ControlId::AddressBox:
            return addressBox_;
        case ControlId::ProgressBar:
            return progressBar_;
        case ControlId::StatusLine:
            return statusLine_;
        case ControlId::LogBox:
            return logBox_;
        case ControlId::AddButton:
            return addButton_;
        case ControlId::TabControl:
            return tabs_;
        case ControlId::UpdateSubtitlesButton:
            return updateButton_;
        case ControlId::SettingsButton:
            return settingsButton_;
        case ControlId::ConvertLocalButton:
            return convertButton_;
        case ControlId::JoinButton:
            return joinButton_;
        case ControlId::Banner:
            return banner_;
        case ControlId::SpeedDisplay:
            return speedDisplay_;
    }
    return nullptr;
}

}  // namespace quorbel
