// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every reader of outside XML sets up around libxml2.
#include <libxml/xmlerror.h>

namespace quorbel {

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
