// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The preview's time slider with the comment density over the video drawn behind it, so that the busy moments
// show where to jump.
#include <QSlider>
#include <cstdint>
#include <vector>

namespace quorbel {

class CDensitySlider : public QSlider {
    Q_OBJECT
  public:
    explicit CDensitySlider(QWidget* parent = nullptr);

    // Comments per equal span of the slider's whole range, first to last; empty draws no graph.
    void SetDensity(std::vector<uint32_t> counts);
    const std::vector<uint32_t>& Density() const { return counts_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<uint32_t> counts_;
    uint32_t most_ = 0;
};

}  // namespace quorbel
