// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/xml_parser_setup.h"

#include <libxml/parser.h>

#include <mutex>

namespace quorbel {

void InitXmlParserOnce() {
    static std::once_flag initialised;
    // call_once makes every concurrent first caller wait until xmlInitParser has returned, so no
    // thread parses before libxml2 is ready.
    std::call_once(initialised, [] { xmlInitParser(); });
}

// The current handler and context are saved before replacing them, and the destructor puts both
// back.
XmlErrorScope::XmlErrorScope(xmlStructuredErrorFunc handler)
    : handler_(xmlStructuredError), context_(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(nullptr, handler);
}

XmlErrorScope::~XmlErrorScope() {
    xmlSetStructuredErrorFunc(context_, handler_);
}

}  // namespace quorbel
