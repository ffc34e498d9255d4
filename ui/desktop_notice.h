// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A notice on the desktop through the freedesktop notification service on the session bus. Nothing happens, and
// nothing waits, when no session bus or no notification service is there.
#include <QString>

namespace quorbel {

void ShowDesktopNotice(const QString& summary, const QString& body);

// "下载队列已结束" and "完成 2 个，出错 1 个".
QString QueueEndedSummary();
QString QueueEndedBody(int finished, int failed);

}  // namespace quorbel
