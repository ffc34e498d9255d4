// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/about_dlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "components/ffmpeg_licence.h"
#include "quorbel_version.h"
#include "ui/control_ids.h"
#include "ui/dialog_button.h"
#include "ui/dialog_units.h"
#include "ui/keyboard_navigation.h"

namespace quorbel {

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xe8, 0x4a, 0x5f));
        painter.drawRoundedRect(QRectF(0, 0, size, size), size / 5.0, size / 5.0);
        // Three comment lines flying across a screen.
        painter.setBrush(Qt::white);
        const double line = size / 8.0;
        painter.drawRoundedRect(QRectF(size * 0.15, size * 0.22, size * 0.7, line), line / 2, line / 2);
        painter.drawRoundedRect(QRectF(size * 0.35, size * 0.45, size * 0.5, line), line / 2, line / 2);
        painter.drawRoundedRect(QRectF(size * 0.15, size * 0.68, size * 0.45, line), line / 2, line / 2);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

namespace {

// The FFmpeg notice names the licence the libraries in use were built under: an LGPL build keeps the notice's
// words, a build with GPL parts (as distributions ship) says so.
QString FfmpegNotice() {
    const std::string licence = FfmpegLicence();
    if (licence.starts_with("LGPL")) {
        return QStringLiteral("This software uses libraries from the FFmpeg project under the LGPLv2.1");
    }
    return QStringLiteral("This software uses libraries from the FFmpeg project under the ") +
           QString::fromStdString(licence);
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CAboutDlg"));
    setWindowTitle(QStringLiteral("关于 Quorbel"));
    UseDialogFrame(*this);
    const DialogUnits units(font());

    auto* picture = new QLabel(this);
    picture->setPixmap(ProgramIcon().pixmap(32, 32));
    auto* version = new QLabel(QStringLiteral("Quorbel，" QUORBEL_VERSION " 版"), this);
    auto* notice = new QLabel(FfmpegNotice(), this);
    notice->setWordWrap(true);
    // An interactive program under the GPL shows its licence and that it comes without warranty.
    auto* licence = new QLabel(
        QStringLiteral("Quorbel is free software under the GNU GPL version 3 or later, with no warranty."), this);
    licence->setWordWrap(true);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(ControlName(DialogButton::Ok));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(picture, 0, 0, Qt::AlignTop);
    layout->addWidget(version, 0, 1);
    layout->addWidget(notice, 1, 1);
    layout->addWidget(licence, 2, 1);
    layout->addWidget(ok, 3, 1, Qt::AlignRight);
    layout->setColumnStretch(1, 1);
    // The licence lines may need more room than the box was drawn with.
    resize(units.Size(174, 113).expandedTo(sizeHint()));
    AddButtonHelp(*this, {{ControlName(DialogButton::Ok), "关闭", {}}});
}

}  // namespace quorbel
