// SPDX-License-Identifier: GPL-3.0-or-later
// Chat XML: <packet> holding <chat vpos="CENTISECONDS" mail="TOKENS" no date ...>TEXT</chat> among other elements.
// Read with libxml2's SAX2 push parser under the same guards as the site's own form.
#include <fcntl.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "components/comment_form_fields.h"
#include "components/comment_forms_io.h"
#include "components/xml_attribute_scan.h"
#include "components/xml_parser_setup.h"
#include "platform/cancel_flag.h"
#include "platform/file_owners.h"

namespace quorbel::comment_forms {
namespace {

// Streams a chat XML file through libxml2's SAX2 push parser and hands each usable chat element
// that is a direct child of the root to the sink as a filled entry. ReadChatXml opens the file and
// builds a push context whose _private points at a ChatReader. It feeds the context fixed-size
// blocks, each first passed through an attribute scan that can refuse the file. The static
// handlers recover the reader from the context, wrap each step so exceptions stop the parser
// instead of unwinding through C, and track depth. Counts and refusals land in the caller's
// status, and a stored exception is rethrown once parsing ends. These options keep the parser off
// the network and silence its error and warning reports.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Frees any document left in myDoc and clears the pointer before freeing the context itself, so
// one handle owns both.
struct ContextDeleter {
    void operator()(xmlParserCtxtPtr context) const {
        if (context->myDoc != nullptr) {
            xmlFreeDoc(context->myDoc);
            context->myDoc = nullptr;
        }
        xmlFreeParserCtxt(context);
    }
};
using ContextHandle = std::unique_ptr<xmlParserCtxt, ContextDeleter>;

// Drops every structured error; it serves both the process-wide scope and the context's own
// serror.
void Quiet(void*, xmlErrorPtr) {}

// Views the bytes in [begin, end) without copying; end must not precede begin.
std::string_view View(const xmlChar* begin, const xmlChar* end) {
    return std::string_view(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
}

class ChatReader {
  public:
    // Stores itself in _private, which Of reads back in every callback, so the reader must stay in
    // place and outlive the parse.
    ChatReader(xmlParserCtxtPtr context, const xml_combine::EntrySink& sink, CommentFileStatus& status)
        : context_(context), sink_(sink), status_(status) {
        context->_private = this;
    }

    // Starts from the SAX2 defaults, swaps in namespace-aware element callbacks with the SAX1 ones
    // cleared, sends text, ignorable whitespace and CDATA to one collector, and turns references,
    // comments and processing instructions into no-ops.
    static void InstallHandlers(xmlSAXHandler& sax) {
        xmlSAXVersion(&sax, 2);
        sax.startElement = nullptr;
        sax.endElement = nullptr;
        sax.startElementNs = &ChatReader::StartElement;
        sax.endElementNs = &ChatReader::EndElement;
        sax.characters = &ChatReader::Characters;
        sax.ignorableWhitespace = &ChatReader::Characters;
        sax.cdataBlock = &ChatReader::Characters;
        sax.reference = [](void*, const xmlChar*) {};
        sax.comment = [](void*, const xmlChar*) {};
        sax.processingInstruction = [](void*, const xmlChar*, const xmlChar*) {};
        sax.internalSubset = &ChatReader::DocumentType;
        sax.serror = nullptr;
    }

    // Clearing inChat_ means a chat still open when parsing stops is never emitted.
    void Refuse(CommentFileRefusal refusal) {
        status_.refusal = refusal;
        inChat_ = false;
        xmlStopParser(context_);
    }

  private:
    // Returns the reader only when _private points at one bound to this same context; otherwise
    // every callback does nothing.
    static ChatReader* Of(void* context) {
        auto* parser = static_cast<xmlParserCtxtPtr>(context);
        auto* self = static_cast<ChatReader*>(parser->_private);
        return self != nullptr && self->context_ == parser ? self : nullptr;
    }

    // Declarations of its own could expand entities without bound: refused, as in the site's form.
    static void DocumentType(void* context, const xmlChar* name, const xmlChar* externalId, const xmlChar* systemId) {
        ChatReader* self = Of(context);
        if (self == nullptr) {
            return;
        }
        const xmlParserInputPtr input = self->context_->input;
        // A '[' under the cursor after the doctype means an internal subset follows; a doctype
        // without one goes to the default SAX2 handler.
        if (input != nullptr && input->cur != nullptr && input->cur < input->end && *input->cur == '[') {
            self->Refuse(CommentFileRefusal::kDeclarations);
            return;
        }
        xmlSAX2InternalSubset(context, name, externalId, systemId);
    }

    // Exceptions must not cross libxml2's C frames: they stop the parser and are thrown again after it returns.
    template <typename Step>
    static void Guarded(void* context, Step step) {
        ChatReader* self = Of(context);
        // Once a fault is stored, any later callbacks are skipped so the first exception is the
        // one rethrown.
        if (self == nullptr || self->fault_) {
            return;
        }
        try {
            step(*self);
        } catch (...) {
            self->fault_ = std::current_exception();
            self->inChat_ = false;
            xmlStopParser(self->context_);
        }
    }

    static void StartElement(void* context, const xmlChar* localname, const xmlChar*, const xmlChar*, int,
                             const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
        Guarded(context, [&](ChatReader& self) { self.OnStart(localname, attributeCount, attributes); });
    }

    static void EndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
        Guarded(context, [](ChatReader& self) { self.OnEnd(); });
    }

    static void Characters(void* context, const xmlChar* text, int length) {
        Guarded(context, [&](ChatReader& self) {
            if (self.inChat_) {
                self.text_.append(View(text, text + length));
            }
        });
    }

    // Decodes the raw slice from attribute[3] to attribute[4]; the result may point into scratch,
    // so it is copied out before scratch goes away.
    static std::string Value(const xmlChar** attribute) {
        std::string scratch;
        return std::string(DecodedAttributeValue(View(attribute[3], attribute[4]), scratch));
    }

    void OnStart(const xmlChar* name, int attributeCount, const xmlChar** attributes) {
        // The root is depth 0 and chats are read only at depth 1; once kMostDepth elements are
        // open, the next one is refused.
        const int depth = depth_++;
        if (depth >= kMostDepth) {
            Refuse(CommentFileRefusal::kTooDeep);
            return;
        }
        const char* local = reinterpret_cast<const char*>(name);
        if (depth == 0) {
            status_.root = local;
        }
        if (depth != 1 || std::strcmp(local, "chat") != 0) {
            return;
        }
        // Each chat starts from empty text, no vpos, empty mail and a default comment, so nothing
        // carries over from the previous chat.
        inChat_ = true;
        text_.clear();
        vpos_.reset();
        mail_.clear();
        comment_ = FormComment();
        for (int i = 0; i < attributeCount; ++i) {
            // SAX2 gives five pointers per attribute (local name, prefix, URI, value start, value
            // end), and only local names are compared; a repeated attribute keeps its last value.
            const std::string_view attribute = reinterpret_cast<const char*>(attributes[5 * i]);
            if (attribute == "vpos") {
                vpos_ = Value(attributes + 5 * i);
            } else if (attribute == "mail") {
                mail_ = Value(attributes + 5 * i);
            } else if (attribute == "no") {
                comment_.id = Value(attributes + 5 * i);
            } else if (attribute == "date") {
                comment_.sent = Value(attributes + 5 * i);
            }
        }
    }

    void OnEnd() {
        --depth_;
        // After the decrement depth_ is 1 only as a depth-1 element closes; text of elements
        // nested inside a chat has already been collected, since inChat_ stays set until the chat
        // closes.
        if (depth_ != 1 || !inChat_) {
            return;
        }
        inChat_ = false;
        // A chat without vpos or with empty text is only counted as missing a field.
        if (!vpos_ || text_.empty()) {
            ++status_.notes[CommentNote::kMissingField];
            return;
        }
        const std::optional<double> vpos = ParseNumber(*vpos_);
        if (!vpos) {
            ++status_.notes[CommentNote::kBadField];
            return;
        }
        // Text starting with '/' is counted as a command and not emitted.
        if (text_[0] == '/') {
            ++status_.notes[CommentNote::kCommand];
            return;
        }
        ChatStyle style;
        ApplyChatMail(mail_, style);
        // vpos is in centiseconds: "1234" gives 12.34 seconds, and negative values clamp to 0.
        comment_.seconds = std::max(*vpos, 0.0) / 100;
        comment_.text = std::move(text_);
        comment_.mode = style.mode;
        comment_.size = style.size;
        comment_.colour = style.colour;
        // The date text is kept as written only when all of it parses as an integer.
        if (!ParseInteger(comment_.sent)) {
            comment_.sent.clear();
        }
        // entry_ is reused for every chat, so the sink sees fields overwritten by the next one.
        FillEntry(comment_, entry_);
        sink_(entry_);
        ++status_.comments;
    }

  public:
    // First exception raised inside a callback; public so ReadChatXml can rethrow it after the
    // parse.
    std::exception_ptr fault_;

  private:
    xmlParserCtxtPtr context_;
    const xml_combine::EntrySink& sink_;
    CommentFileStatus& status_;
    int depth_ = 0;
    bool inChat_ = false;
    std::string text_;
    std::optional<std::string> vpos_;
    std::string mail_;
    FormComment comment_;
    CommentEntry entry_;
};

}  // namespace

// If the file cannot be opened or no context is created, this returns with status.opened still
// false.
void ReadChatXml(const std::string& path, const xml_combine::EntrySink& sink, CommentFileStatus& status) {
    InitXmlParserOnce();
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        return;
    }
    XmlErrorScope quiet(Quiet);
    xmlSAXHandler sax{};
    ChatReader::InstallHandlers(sax);
    // The push context starts with no bytes; the path is only its file name.
    ContextHandle context(xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, path.c_str()));
    if (!context) {
        return;
    }
    xmlCtxtUseOptions(context.get(), kParseOptions);
    context->sax->serror = Quiet;
    status.opened = true;
    status.form = CommentForm::kChatXml;
    ChatReader reader(context.get(), sink, status);
    xml_combine::AttributeScan scan;
    std::vector<char> block(kBlockSize);
    bool ended = false;
    for (;;) {
        // Cancelling leaves ended false, so the file is not reported well formed.
        if (CancelRequested()) {
            status.cancelled = true;
            break;
        }
        const ssize_t got = read(file.Get(), block.data(), block.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A read error and end of file both finish the parse, but only a true end sets ended.
        if (got <= 0) {
            xmlParseChunk(context.get(), nullptr, 0, 1);
            ended = got == 0;
            break;
        }
        // Each block is scanned before parsing, so a refusal here stops before that block reaches
        // libxml2.
        if (!scan.Feed(block.data(), static_cast<size_t>(got))) {
            reader.Refuse(CommentFileRefusal::kTooManyAttributes);
            break;
        }
        // A nonzero result or a stopped parser, from Refuse or a caught exception, ends the loop.
        if (xmlParseChunk(context.get(), block.data(), static_cast<int>(got), 0) != 0 ||
            context->instate == XML_PARSER_EOF) {
            break;
        }
    }
    // The context is still owned by its handle, so it is freed as the exception unwinds.
    if (reader.fault_) {
        std::rethrow_exception(reader.fault_);
    }
    // Well formed needs a true end of file, libxml2's own verdict and no refusal.
    status.wellFormed = ended && context->wellFormed != 0 && status.refusal == CommentFileRefusal::kNone;
}

}  // namespace quorbel::comment_forms
