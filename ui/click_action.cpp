// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/click_action.h"

#include <QMouseEvent>
#include <QWidget>

namespace quorbel {

namespace {

// The filter is created with the widget as its parent, so it is destroyed with it. Events of any
// other object only pass through.
class ClickFilter : public QObject {
  public:
    ClickFilter(QWidget& widget, std::function<void()> action)
        : QObject(&widget), widget_(widget), action_(std::move(action)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &widget_) {
            if (event->type() == QEvent::MouseButtonPress) {
                // A press of any other button clears the flag, so a right press followed by a left
                // release runs nothing.
                pressed_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
            } else if (event->type() == QEvent::MouseButtonRelease) {
                const auto* release = static_cast<QMouseEvent*>(event);
                // A release outside the widget's rectangle, for example after dragging off it, is
                // no click and only clears the press.
                const bool clicked = pressed_ && release->button() == Qt::LeftButton &&
                                     widget_.rect().contains(release->position().toPoint());
                pressed_ = false;
                if (clicked) {
                    action_();
                    // Returning true keeps this release from the widget itself; the press that
                    // came before it was passed on.
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QWidget& widget_;
    std::function<void()> action_;
    bool pressed_ = false;
};

}  // namespace

void RunOnClick(QWidget& widget, std::function<void()> action) {
    widget.installEventFilter(new ClickFilter(widget, std::move(action)));
}

}  // namespace quorbel
