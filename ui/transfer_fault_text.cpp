// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/transfer_fault_text.h"

#include <QRegularExpression>
#include <algorithm>

namespace quorbel {

// Any character at 0x80 or above returns the text unchanged, so text already in the user's
// language passes through as it is.
QString TransferFaultText(const QString& error) {
    const bool plainAscii = std::all_of(error.begin(), error.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (!plainAscii) {
        return error;
    }
    // Text containing "returned error: 404" gives the server-error sentence with 404. This is
    // checked before the table, whose "URL" entry would otherwise catch any such text that also
    // contains "URL".
    static const QRegularExpression status(QStringLiteral("returned error: (\\d+)"));
    if (const QRegularExpressionMatch match = status.match(error); match.hasMatch()) {
        return QStringLiteral("服务器返回了错误 %1，没有给出文件。").arg(match.captured(1));
    }
    // By the words of libcurl's messages (its error buffer and curl_easy_strerror) and of the transfer's own.
    static const struct {
        const char* words;
        const char* told;
    } kKinds[] = {
        {"resolve", "找不到服务器：地址中的主机名无法解析。"},
        {"Failed to connect", "无法连接到服务器，请检查服务器地址和网络。"},
        {"Couldn't connect", "无法连接到服务器，请检查服务器地址和网络。"},
        {"refused", "服务器拒绝了连接，请检查服务器地址和网络。"},
        {"timed out", "网络连接超时。"},
        {"too slow", "网络太慢，传输停滞了。"},
        {"SSL", "安全连接（SSL）失败。"},
        {"certificate", "安全连接（SSL）失败：证书无效。"},
        {"Unsupported protocol", "地址无效或不受支持，只能使用 http 和 https 地址。"},
        {"URL", "地址无效或不受支持，只能使用 http 和 https 地址。"},
        {"empty body", "服务器返回了空的内容。"},
        {"Empty reply", "服务器没有回应就断开了连接。"},
        {"short body", "下载不完整：连接中途断开。"},
        {"Partial", "下载不完整：连接中途断开。"},
        {"closed", "下载不完整：连接中途断开。"},
        {"reset", "连接被服务器断开。"},
        {"Recv failure", "连接被服务器断开。"},
        {"Send failure", "连接被服务器断开。"},
        {"part", "服务器没有按要求续传文件。"},
        {"out of memory", "内存不足，无法开始传输。"},
    };
    // The first entry in table order wins, matched as a case-insensitive substring, so order
    // matters. For example, "Partial file" hits the "Partial" entry before the later "part" entry,
    // and text with both "SSL" and "certificate" gets the plain SSL sentence.
    for (const auto& kind : kKinds) {
        if (error.contains(QLatin1String(kind.words), Qt::CaseInsensitive)) {
            return QString::fromUtf8(kind.told);
        }
    }
    // Used when no entry matches.
    return QStringLiteral("网络传输失败。");
}

}  // namespace quorbel
