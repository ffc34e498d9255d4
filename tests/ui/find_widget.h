#pragma once
// Finding a widget of a window or dialog by its object name; a test that names a widget that is not there stops.
#include <QString>
#include <QWidget>

namespace quorbel::testing {

template <typename T = QWidget>
T* Find(QWidget* parent, const char* name) {
    T* widget = parent->findChild<T*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        qFatal("no widget %s", name);
    }
    return widget;
}

}  // namespace quorbel::testing
