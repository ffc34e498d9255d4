// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a transfer error says to the user: libcurl's English text, or the transfer's own, in the program's language.
// The text itself goes to the log, where it helps whoever looks into the failure.
#include <string>
#include <string_view>

namespace quorbel {

// The Chinese sentence for the error's text; a text that is not plain ASCII (Chinese already) stays as it is.
std::string TransferFaultText(std::string_view error);
// The log line that keeps the error's own text for whoever looks into the failure: "网络错误：" and the text, CR LF
// ended.
std::string TransferFaultLogLine(std::string_view error);

}  // namespace quorbel
