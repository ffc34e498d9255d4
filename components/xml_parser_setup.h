// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every reader of outside XML sets up around libxml2.
#include <libxml/xmlerror.h>

#include <string>
#include <string_view>

namespace quorbel {

// An attribute's value as a parser without entity substitution hands it over: '&' comes as "&#38;" and other entity
// references as written, which are left out, as in text. The value itself when it holds no '&', else the decoded
// text in `scratch`.
inline std::string_view DecodedAttributeValue(std::string_view value, std::string& scratch) {
    if (value.find('&') == std::string_view::npos) {
        return value;
    }
    scratch.clear();
    while (!value.empty()) {
        const size_t amp = value.find('&');
        scratch.append(value.substr(0, amp));
        if (amp == std::string_view::npos) {
            break;
        }
        const size_t semicolon = value.find(';', amp);
        if (value.substr(amp, 5) == "&#38;") {
            scratch += '&';
        }
        value.remove_prefix(semicolon == std::string_view::npos ? value.size() : semicolon + 1);
    }
    return scratch;
}

// Initialises libxml2 on first use; readers may then run on several threads at once.
void InitXmlParserOnce();

// Sends the calling thread's libxml2 errors raised outside a parser's own context (encoding conversion) to
// `handler` while the scope lives, keeping them off standard error.
class XmlErrorScope {
  public:
    explicit XmlErrorScope(xmlStructuredErrorFunc handler);
    ~XmlErrorScope();
    XmlErrorScope(const XmlErrorScope&) = delete;
    XmlErrorScope& operator=(const XmlErrorScope&) = delete;

  private:
    xmlStructuredErrorFunc handler_;
    void* context_;
};

}  // namespace quorbel
