// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/message_box_caption.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace quorbel {

namespace {

// The title bar's window icon and its minimise, maximise and close buttons, in a common window manager's theme.
constexpr int kTitleBarDecorations = 160;

class CaptionWidener : public QObject {
  public:
    using QObject::QObject;

  protected:
    // Before the box's own show handling, which sizes it from its contents' minimum widths.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                Widen(*box);
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    // The box sizes itself from its layout's minimum width when it is shown: the text's minimum is raised by what
    // the caption lacks, and what the estimate misses is made up once the box has sized itself.
    static void Widen(QMessageBox& box) {
        auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (text == nullptr || box.layout() == nullptr) {
            return;
        }
        box.layout()->activate();
        const int textWidth = text->minimumWidth() > 0 ? text->minimumWidth() : text->minimumSizeHint().width();
        const int others = box.layout()->totalMinimumSize().width() - textWidth;
        const int needed = CaptionWidth(box) - others;
        if (needed > textWidth) {
            text->setMinimumWidth(needed);
        }
        QTimer::singleShot(0, &box, [&box] {
            const int width = CaptionWidth(box);
            if (box.width() < width) {
                box.setFixedWidth(width);
            }
        });
    }
};

}  // namespace

int CaptionWidth(const QMessageBox& box) {
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    int width = metrics.horizontalAdvance(box.windowTitle()) + kTitleBarDecorations;
    if (const QScreen* screen = box.screen()) {
        width = std::min(width, screen->availableGeometry().width() * 9 / 10);
    }
    return width;
}

void KeepMessageBoxCaptionsWhole(QApplication& application) {
    application.installEventFilter(new CaptionWidener(&application));
}

}  // namespace quorbel
