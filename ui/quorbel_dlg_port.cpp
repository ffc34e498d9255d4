// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's side of the window port.
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <memory>

#include "net/transfer_fault_text.h"
#include "platform/paths.h"
#include "ui/address_edit.h"
#include "ui/desktop_notice.h"
#include "ui/file_name_confirm_dialog.h"
#include "ui/gui_thread.h"
#include "ui/qt_text.h"
#include "ui/quorbel_dlg.h"
#include "ui/task_pages.h"

namespace quorbel {

namespace {

// The filters' names in the program's language; the patterns stay.
QString ChineseFilterName(const QString& name) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"XML Files", "XML 文件"}, {"FLV Files", "FLV 文件"}, {"All Files", "所有文件"}, {"Text Files", "文本文件"}};
    for (const auto& [english, chinese] : kNames) {
        if (name == QLatin1String(english)) {
            return QString::fromUtf8(chinese);
        }
    }
    return name;
}

// "XML Files (*.xml)|*.xml|All Files (*.*)|*.*||" in Qt's form; "*.*" matches every file, as it does there.
QString QtFilter(const std::string& filter) {
    const QStringList parts = ToQt(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) {
            break;
        }
        QString description = parts[i];
        const qsizetype bracket = description.indexOf(QLatin1Char('('));
        if (bracket >= 0) {
            description = description.left(bracket).trimmed();
        }
        description = ChineseFilterName(description);
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        filters << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    return filters.join(QStringLiteral(";;"));
}

// Qt's Chinese translation leaves the file list's type of a folder in English.
class ChineseFileTypes : public QFileIconProvider {
  public:
    QString type(const QFileInfo& info) const override {
        return info.isDir() ? QStringLiteral("文件夹") : QFileIconProvider::type(info);
    }
};

QFileDialog* MakeFileDialog(QWidget* parent, const FileDialogOptions& options) {
    static ChineseFileTypes types;
    auto* dialog = new QFileDialog(parent, QString(), ToQt(options.initialName), QtFilter(options.filter));
    dialog->setIconProvider(&types);
    return dialog;
}

QMessageBox::StandardButtons QtButtons(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok:
            return QMessageBox::Ok;
        case MessageButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MessageButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
    }
    return QMessageBox::Ok;
}

MessageAnswer Answer(int code, MessageButtons buttons) {
    switch (code) {
        case QMessageBox::Ok:
            return MessageAnswer::Ok;
        case QMessageBox::Yes:
            return MessageAnswer::Yes;
        case QMessageBox::No:
            return MessageAnswer::No;
        case QMessageBox::Cancel:
            return MessageAnswer::Cancel;
    }
    // Closed by the window's close box: what Esc would have answered.
    switch (buttons) {
        case MessageButtons::Ok:
            return MessageAnswer::Ok;
        case MessageButtons::OkCancel:
            return MessageAnswer::Cancel;
        case MessageButtons::YesNo:
            return MessageAnswer::No;
    }
    return MessageAnswer::Cancel;
}

// The dialog a file dialog asked for on the window thread belongs to: the modal dialog in front (the join dialog,
// the settings), whose window modality would block a file dialog owned by the main window. None for a worker's
// request, which stays without owner.
QWidget* FileDialogOwner(QWidget* window) {
    if (QThread::currentThread() != window->thread()) {
        return nullptr;
    }
    QWidget* modal = QApplication::activeModalWidget();
    return modal != window ? modal : nullptr;
}

// Shows a file dialog made by `make` for its owner and reads its answer: modal to the dialog that asked, else
// without owner (see AskWithoutOwner).
template <typename Result>
Result AskForFiles(QWidget* window, std::function<QFileDialog*(QWidget* parent)> make,
                   std::function<Result(QDialog& dialog, int code)> read) {
    if (QWidget* owner = FileDialogOwner(window)) {
        QPointer<QFileDialog> dialog = make(owner);
        dialog->setWindowModality(Qt::WindowModal);
        const int code = dialog->exec();
        if (dialog == nullptr) {  // its owner went while it was open
            QFileDialog gone;
            return read(gone, QDialog::Rejected);
        }
        Result result = read(*dialog, code);
        delete dialog.data();
        return result;
    }
    return AskWithoutOwner<Result>(
        window, [window, make] { return make(window); }, read);
}

// A window manager that does not focus a new dialog by itself (openbox, for a box a worker asked for) would leave
// Enter to the window behind: the box asks for the focus until it has it, for a moment after it is mapped.
void FocusWhenShown(QWidget& box) {
    auto* tries = new QTimer(&box);
    auto left = std::make_shared<int>(20);
    QObject::connect(tries, &QTimer::timeout, &box, [&box, tries, left] {
        if (box.isActiveWindow() || --*left < 0) {
            tries->stop();
            return;
        }
        if (box.isVisible()) {
            box.raise();
            box.activateWindow();
        }
    });
    tries->start(50);
}

}  // namespace

void CQuorbelDlg::ShowTransferFault(const TransferFault& fault) {
    state_.reporting.AppendLog(TransferFaultLogLine(fault));
    ShowMessage(TransferFaultText(fault.text), fault.caption, MessageButtons::Ok, MessageOwner::NoOwner);
}

void CQuorbelDlg::ShowLogText(const std::string& wholeLog) {
    OnGuiThread(this, [&] {
        QString text = ToQt(wholeLog);
        text.remove(QLatin1Char('\r'));
        logBox_->setPlainText(text);
        logBox_->verticalScrollBar()->setValue(logBox_->verticalScrollBar()->maximum());
    });
}

void CQuorbelDlg::SetStatusText(const std::string& text) {
    OnGuiThread(this, [&] {
        videoStatus_.SetText(ToQt(text), state_.reporting.BytesReceived());
        statusLine_->setText(ToQt(text));
    });
}

void CQuorbelDlg::SetProgress(int percent) {
    OnGuiThread(this, [&] {
        progressBar_->setValue(percent);
        Page(TaskView::Running).Model().SetProgress(percent);
    });
}

void CQuorbelDlg::SetCaption(const std::string& text) {
    OnGuiThread(this, [&] { setWindowTitle(ToQt(text)); });
}

void CQuorbelDlg::EnableControl(ControlId id, bool enabled) {
    OnGuiThread(this, [&] {
        if (QWidget* control = Control(id)) {
            control->setEnabled(enabled);
        }
    });
}

std::string CQuorbelDlg::AddressBoxText() {
    return OnGuiThread(this, [&] { return FromQt(addressBox_->text()); });
}

void CQuorbelDlg::StartSpeedTimer() {
    OnGuiThread(this, [&] { speedTimer_.start(); });
}

void CQuorbelDlg::StopSpeedTimer() {
    // The last second's speed is no speed once the run has ended.
    OnGuiThread(this, [&] {
        speedTimer_.stop();
        speedDisplay_->clear();
    });
}

void CQuorbelDlg::QueueEnded(int finished, int failed) {
    OnGuiThread(this, [&] {
        if (!isActiveWindow()) {
            ShowDesktopNotice(QueueEndedSummary(), QueueEndedBody(finished, failed));
        }
    });
}

void CQuorbelDlg::RefreshTaskView(TaskView view) {
    OnGuiThread(this, [&] { Page(view).Refresh(); });
}

int CQuorbelDlg::SelectedFinishedRow() {
    return OnGuiThread(this, [&] { return Page(TaskView::Finished).FirstSelectedRow(); });
}

MessageAnswer CQuorbelDlg::ShowMessage(const std::string& text, const std::string& caption, MessageButtons buttons,
                                       MessageOwner owner) {
    const QString title = ToQt(caption.empty() ? ApplicationName() : caption);
    if (owner == MessageOwner::MainWindow) {
        return OnGuiThread(this, [&] {
            if (closing_) {
                return Answer(QDialog::Rejected, buttons);
            }
            QMessageBox box(QMessageBox::NoIcon, title, ToQt(text), QtButtons(buttons), this);
            box.setObjectName(QStringLiteral("messageBox"));
            box.setWindowModality(Qt::WindowModal);
            FocusWhenShown(box);
            return Answer(box.exec(), buttons);
        });
    }
    // Without owner the box leaves the window usable, but it stays above it (transient for it), so that a worker
    // waiting on it is never hidden behind the window.
    return AskWithoutOwner<MessageAnswer>(
        this,
        [this, title, text, buttons] {
            auto* box = new QMessageBox(QMessageBox::NoIcon, title, ToQt(text), QtButtons(buttons), this);
            box->setObjectName(QStringLiteral("ownerlessMessageBox"));
            return box;
        },
        [buttons](QDialog&, int code) { return Answer(code, buttons); });
}

void CQuorbelDlg::ConfirmSaveName(TaskRecord& record) {
    OnGuiThread(this, [&] {
        if (closing_) {
            return;  // the name stays as proposed
        }
        CFileNameConfirmDialog dialog(record, this);
        dialog.setWindowModality(Qt::WindowModal);
        dialog.exec();
    });
}

ClipboardText CQuorbelDlg::ReadClipboardText() {
    return OnGuiThread(this, [] { return ClipboardText{true, FromQt(QApplication::clipboard()->text())}; });
}

std::vector<std::string> CQuorbelDlg::ChooseFilesToOpen(const FileDialogOptions& options) {
    return AskForFiles<std::vector<std::string>>(
        this,
        [options](QWidget* parent) {
            QFileDialog* dialog = MakeFileDialog(parent, options);
            dialog->setObjectName(QStringLiteral("openFilesDialog"));
            dialog->setAcceptMode(QFileDialog::AcceptOpen);
            dialog->setFileMode(QFileDialog::ExistingFiles);
            return dialog;
        },
        [](QDialog& dialog, int code) {
            std::vector<std::string> paths;
            if (code == QDialog::Accepted) {
                for (const QString& path : static_cast<QFileDialog&>(dialog).selectedFiles()) {
                    paths.push_back(FromQt(path));
                }
            }
            return paths;
        });
}

std::optional<std::string> CQuorbelDlg::ChooseFileToSave(const FileDialogOptions& options) {
    return AskForFiles<std::optional<std::string>>(
        this,
        [options](QWidget* parent) {
            QFileDialog* dialog = MakeFileDialog(parent, options);
            dialog->setObjectName(QStringLiteral("saveFileDialog"));
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            dialog->setFileMode(QFileDialog::AnyFile);
            return dialog;
        },
        [](QDialog& dialog, int code) -> std::optional<std::string> {
            const QStringList files = static_cast<QFileDialog&>(dialog).selectedFiles();
            if (code != QDialog::Accepted || files.isEmpty()) {
                return std::nullopt;
            }
            return FromQt(files.front());
        });
}

}  // namespace quorbel
