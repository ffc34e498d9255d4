// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/transfer_fault_text.h"

#include <algorithm>
#include <cctype>

namespace quorbel {
namespace {

// Case-insensitive substring test: both characters are lowered through unsigned char, because
// tolower on a negative char is undefined; e.g. "Connection Timed Out" contains "timed out".
bool ContainsIgnoringCase(std::string_view text, std::string_view words) {
    const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    return std::search(text.begin(), text.end(), words.begin(), words.end(),
                       [&lower](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

}  // namespace

std::string TransferFaultText(std::string_view error) {
    // Any byte at or above 0x80 means the text is not plain ASCII, so it is returned unchanged as
    // already told in the program's language.
    if (std::any_of(error.begin(), error.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        return std::string(error);
    }
    constexpr std::string_view kStatus = "returned error: ";
    // For "returned error: 404 Not Found", rest is "404 Not Found" and code is "404". When rest is
    // all digits, find gives npos and min keeps the whole rest. No digits after the marker falls
    // through to the word table.
    if (const size_t at = error.find(kStatus); at != std::string_view::npos) {
        const std::string_view rest = error.substr(at + kStatus.size());
        const std::string_view code = rest.substr(0, std::min(rest.find_first_not_of("0123456789"), rest.size()));
        if (!code.empty()) {
            return "服务器返回了错误 " + std::string(code) + "，没有给出文件。";
        }
    }
    // By the words of libcurl's messages (its error buffer and curl_easy_strerror) and of the transfer's own.
    static constexpr struct {
        std::string_view words;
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
    // The first row in table order wins, so "Partial file" is told by the Partial row rather than
    // the later, broader part row; e.g. "Operation timed out" gives the timeout sentence.
    for (const auto& kind : kKinds) {
        if (ContainsIgnoringCase(error, kind.words)) {
            return kind.told;
        }
    }
    return "网络传输失败。";
}

std::string TransferFaultSentence(const TransferFault& fault) {
    std::string sentence = TransferFaultText(fault.text);
    if (!fault.address.empty()) {
        sentence += "（" + fault.address + "）";
    }
    return sentence;
}

std::string TransferFaultLogLine(const TransferFault& fault) {
    std::string line = "网络错误：" + fault.text;
    // The sentence is added only when it differs from the raw text, so a non-ASCII text, which
    // TransferFaultText returns unchanged, is not written twice.
    if (const std::string told = TransferFaultText(fault.text); told != fault.text) {
        line += "：" + told;
    }
    if (!fault.address.empty()) {
        line += "（" + fault.address + "）";
    }
    return line + "\r\n";
}

}  // namespace quorbel
