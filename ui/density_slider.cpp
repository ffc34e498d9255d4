// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/density_slider.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

namespace quorbel {

namespace {

// The graph needs some height to be read; the slider's own is a handle's.
constexpr int kGraphHeight = 26;

}  // namespace

CDensitySlider::CDensitySlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void CDensitySlider::SetDensity(std::vector<uint32_t> counts) {
    counts_ = std::move(counts);
    // An empty vector gives 0, and 0 turns off both the graph and the tooltip.
    most_ = counts_.empty() ? 0 : *std::max_element(counts_.begin(), counts_.end());
    setToolTip(most_ == 0 ? QString() : QStringLiteral("弹幕密度：最高处每格 %1 条").arg(most_));
    update();
}

QSize CDensitySlider::sizeHint() const {
    QSize size = QSlider::sizeHint();
    size.setHeight(std::max(size.height(), kGraphHeight));
    return size;
}

QSize CDensitySlider::minimumSizeHint() const {
    QSize size = QSlider::minimumSizeHint();
    size.setHeight(std::max(size.height(), kGraphHeight));
    return size;
}

void CDensitySlider::paintEvent(QPaintEvent* event) {
    // When most_ is 0 nothing is drawn, which also keeps the division by most_ below from running
    // on zero.
    if (most_ != 0) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        // The handle's centre travels over the groove less the handle's width: the spans lie where it points.
        const double left = groove.left() + handle.width() / 2.0;
        // The floor of 1 keeps the span positive when the groove is no wider than the handle.
        const double width = std::max(1.0, groove.width() - static_cast<double>(handle.width()));
        const double step = width / static_cast<double>(counts_.size());
        QPainter painter(this);
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlpha(110);
        // QRect's bottom is inclusive, so one is added to reach the widget's lower edge. The
        // tallest bar leaves 2 pixels free.
        const double bottom = rect().bottom() + 1;
        const double tallest = rect().height() - 2;
        for (size_t i = 0; i < counts_.size(); ++i) {
            if (counts_[i] == 0) {
                continue;
            }
            // Bars are scaled against the largest count: with a tallest bar of 24, a count of 3
            // against a largest of 12 is 6 high. A count that is not zero still shows at least 1
            // pixel.
            const double height = std::max(1.0, tallest * counts_[i] / most_);
            painter.fillRect(QRectF(left + step * static_cast<double>(i), bottom - height, std::max(step, 1.0), height),
                             fill);
        }
    }
    // The slider is painted after the bars, so the groove and the handle lie over the graph.
    QSlider::paintEvent(event);
}

}  // namespace quorbel
