// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Carrying a worker's request over to the GUI thread.
#include <QDialog>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>

namespace quorbel {

// Runs the call on the context's (GUI) thread and returns its result when it is done. On the GUI thread itself
// it runs straight through: a blocking call to one's own thread would never return.
template <typename Call>
auto OnGuiThread(QObject* context, Call&& call) -> std::invoke_result_t<Call&> {
    using Result = std::invoke_result_t<Call&>;
    if (QThread::currentThread() == context->thread()) {
        return call();
    }
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(
            context, [&call] { call(); }, Qt::BlockingQueuedConnection);
    } else {
        std::optional<Result> result;
        QMetaObject::invokeMethod(
            context, [&call, &result] { result.emplace(call()); }, Qt::BlockingQueuedConnection);
        return std::move(*result);
    }
}

// Shows a dialog made by `make` without owner window and waits for its answer, read by `read` when it closes,
// while the main window goes on handling the user. A worker waits for the answer; on the GUI thread a local event
// loop waits.
template <typename Result>
Result AskWithoutOwner(QObject* context, std::function<QDialog*()> make,
                       std::function<Result(QDialog& dialog, int code)> read) {
    auto answer = std::make_shared<std::promise<Result>>();
    std::future<Result> future = answer->get_future();
    const bool onGuiThread = QThread::currentThread() == context->thread();
    auto loop = onGuiThread ? std::make_shared<QEventLoop>() : nullptr;
    auto show = [make, read, answer, loop] {
        QDialog* dialog = make();
        dialog->setWindowModality(Qt::NonModal);
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, read, answer, loop](int code) {
            answer->set_value(read(*dialog, code));
            dialog->deleteLater();
            if (loop) {
                loop->quit();
            }
        });
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    };
    if (onGuiThread) {
        show();
        loop->exec();
    } else {
        QMetaObject::invokeMethod(context, show, Qt::BlockingQueuedConnection);
    }
    return future.get();
}

}  // namespace quorbel
