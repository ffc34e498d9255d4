// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a transfer error says to the user: libcurl's English text, in the program's language. The text itself goes
// to the log, where it helps whoever looks into the failure.
#include <QString>

namespace quorbel {

// The Chinese sentence for the error's text; a text that is Chinese already stays as it is.
QString TransferFaultText(const QString& error);

}  // namespace quorbel
