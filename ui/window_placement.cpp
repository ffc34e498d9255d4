// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_placement.h"

#include <QScreen>
#include <QScrollArea>
#include <QStringList>
#include <QStyle>
#include <QWidget>

#include "ui/qt_text.h"
#include "ui/window_scale.h"

namespace quorbel {

namespace {

// A frame not yet drawn is taken as a title bar and thin borders, so that the first show fits too.
constexpr QSize kAssumedFrame(16, 48);

}  // namespace

std::optional<QRect> SavedWindowGeometry(const OptionsStore& options) {
    const WindowOptions window = options.Window();
    if (!window.rememberGeometry) {
        return std::nullopt;
    }
    const QStringList parts = ToQt(window.geometry).split(QLatin1Char(','));
    if (parts.size() != 4) {
        return std::nullopt;
    }
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    if (numbers[2] <= 0 || numbers[3] <= 0) {
        return std::nullopt;
    }
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

void SaveWindowGeometry(OptionsStore& options, const QRect& geometry) {
    // A place that cannot be kept is not worth a message.
    (void)options.SaveWindowGeometry(FromQt(QStringLiteral("%1,%2,%3,%4")
                                                .arg(geometry.x())
                                                .arg(geometry.y())
                                                .arg(geometry.width())
                                                .arg(geometry.height())));
}

void PlaceMainWindow(QWidget& window, const OptionsStore& options, QSize minimumWithFrame, bool firstShow) {
    const QScreen* screen = window.screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // The frame is known only once the window is on the screen; before that it counts as none.
    QSize frame = window.frameGeometry().size() - window.geometry().size();
    if (frame.width() < 0 || frame.height() < 0) {
        frame = QSize(0, 0);  // caught between two of the window manager's changes: not known yet
    }
    if (available.isValid()) {
        minimumWithFrame = minimumWithFrame.boundedTo(available.size());
    }
    window.setMinimumSize(minimumWithFrame - frame);
    if (!firstShow || !available.isValid()) {
        return;
    }
    const std::optional<QRect> saved = SavedWindowGeometry(options);
    const QRect wanted = saved ? QRect(saved->topLeft(), saved->size().expandedTo(window.minimumSize()) + frame)
                               : QRect(window.pos(), window.size() + frame);
    if (!saved && available.contains(wanted)) {
        return;  // the window manager's place is fine
    }
    const QRect fitted = FitInside(wanted, available);
    window.resize(fitted.size() - frame);
    window.move(fitted.topLeft());
}

void FitScrolledDialog(QWidget& dialog, QScrollArea& scroll) {
    const QScreen* screen = dialog.screen();
    const QWidget* content = scroll.widget();
    if (screen == nullptr || content == nullptr) {
        return;
    }
    scroll.setMinimumSize(0, 0);
    const QSize around = dialog.sizeHint() - scroll.sizeHint();  // the margins and the buttons' row
    QSize frame = dialog.frameGeometry().size() - dialog.geometry().size();
    if (frame.width() <= 0 || frame.height() <= 0) {
        frame = kAssumedFrame;
    }
    const QSize room = screen->availableGeometry().size() - around - frame;
    QSize wanted = content->sizeHint();
    const int bar = scroll.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &scroll);
    if (wanted.height() > room.height()) {
        wanted.rwidth() += bar;  // the vertical bar takes its width from the content
    }
    if (wanted.width() > room.width()) {
        wanted.rheight() += bar;
    }
    scroll.setMinimumSize(wanted.boundedTo(room.expandedTo(QSize(0, 0))));
    dialog.adjustSize();
}

}  // namespace quorbel
