// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a transfer error says to the user: libcurl's English text, or the transfer's own, in the program's language.
// The text itself goes to the log, where it helps whoever looks into the failure.
#include <string>
#include <string_view>

#include "net/transfer_listeners.h"

namespace quorbel {

// The Chinese sentence for the error's text; a text that is not plain ASCII (Chinese already) stays as it is.
std::string TransferFaultText(std::string_view error);
// What happened and where, for the failed task's reason: the Chinese sentence and the address in brackets.
std::string TransferFaultSentence(const TransferFault& fault);
// The log line that keeps the error's own text for whoever looks into the failure: "网络错误：", the text, the
// Chinese sentence and the address, CR LF ended.
std::string TransferFaultLogLine(const TransferFault& fault);

}  // namespace quorbel
