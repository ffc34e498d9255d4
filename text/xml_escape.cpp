// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/xml_escape.h"

namespace quorbel {

// Each character is handled once, so the & of an inserted reference is never escaped again; every
// other byte, UTF-8 included, is copied as it is.
void AppendXmlEscaped(std::string_view text, std::string& out) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
}

}  // namespace quorbel
