// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/download_options_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/dialog_button.h"
#include "ui/qt_text.h"

namespace quorbel {

CDownloadOptionsDialog::CDownloadOptionsDialog(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setObjectName(QStringLiteral("CDownloadOptionsDialog"));
    setWindowTitle(QStringLiteral("下载选项"));

    connections_ = new QSpinBox(this);
    connections_->setObjectName(QStringLiteral("connections"));
    // The spin box clamps any value outside 1 to kMaxConnections, including one read from stored
    // options.
    connections_->setRange(1, kMaxConnections);
    container_ = new QComboBox(this);
    container_->setObjectName(QStringLiteral("container"));
    // The item data, not the shown text, is the container name that FillControls finds with
    // findData and ReadControls parses back.
    container_->addItem(QStringLiteral("FLV（原样保存）"), QStringLiteral("flv"));
    container_->addItem(QStringLiteral("MP4"), QStringLiteral("mp4"));
    container_->addItem(QStringLiteral("MKV（带字幕轨）"), QStringLiteral("mkv"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("同时使用的连接数"), connections_);
    form->addRow(QStringLiteral("视频格式"), container_);
    auto* note = new QLabel(QStringLiteral("MP4 和 MKV 由下载的 FLV 直接转封装，不重新编码。"), this);
    note->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    AddOkCancelButtons(*this, buttons, "保存这些选项", "放弃修改");

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addLayout(buttons);

    // The controls start from the stored options; FollowSettingsDialog may later overwrite them
    // with pending values.
    FillControls(session_.options.Download());
}

void CDownloadOptionsDialog::FillControls(const DownloadOptions& options) {
    connections_->setValue(options.connections);
    // A name that no item's data matches makes findData return -1, which leaves the box with no
    // current item.
    container_->setCurrentIndex(container_->findData(QString::fromLatin1(ContainerName(options.container))));
}

void CDownloadOptionsDialog::FollowSettingsDialog(std::optional<DownloadOptions>& pending) {
    // Only the address of pending is kept, so the caller's optional must outlive this dialog:
    // accept writes through it.
    pending_ = &pending;
    // An empty pending leaves the stored options shown.
    if (pending) {
        FillControls(*pending);
    }
}

DownloadOptions CDownloadOptionsDialog::ReadControls() const {
    DownloadOptions options = session_.options.Download();  // keeps what this dialog does not show
    options.connections = connections_->value();
    // An empty current data or a name ParseContainer rejects falls back to FLV.
    options.container = ParseContainer(FromQt(container_->currentData().toString())).value_or(VideoContainer::Flv);
    return options;
}

void CDownloadOptionsDialog::accept() {
    // Under the settings dialog, OK writes only the pending options; nothing is saved until that
    // dialog decides.
    if (pending_ != nullptr) {
        *pending_ = ReadControls();
        QDialog::accept();
        return;
    }
    // A failed save is shown as a warning, but the dialog still closes as accepted.
    if (const Outcome saved = session_.options.Save(ReadControls()); !saved) {
        QMessageBox::warning(this, windowTitle(), ToQt(saved.Message()));
    }
    QDialog::accept();
}

}  // namespace quorbel
