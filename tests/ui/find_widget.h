// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding a widget of a window or dialog by its object name; a test that names a widget that is not there stops.
#include <QString>
#include <QWidget>

#include "ui/control_ids.h"

namespace quorbel::testing {

template <typename T = QWidget>
T* Find(QWidget* parent, const QString& name) {
    T* widget = parent->findChild<T*>(name);
    if (widget == nullptr) {
        qFatal("no widget %s", qPrintable(name));
    }
    return widget;
}

}  // namespace quorbel::testing
