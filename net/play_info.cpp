// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/play_info.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "components/xml_parser_setup.h"
#include "net/http_transfer.h"
#include "net/http_transfer_rules.h"
#include "platform/diagnostics.h"
#include "platform/file_owners.h"
#include "platform/local_file.h"

namespace quorbel {

namespace {

constexpr size_t kChunkSize = 64 << 10;

struct ContextDeleter {
    void operator()(xmlParserCtxtPtr context) const { xmlFreeParserCtxt(context); }
};
using ContextHandle = std::unique_ptr<xmlParserCtxt, ContextDeleter>;

const char* Text(const xmlChar* text) {
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// Parse errors end the read; they are diagnostics, not the user's business.
void OnXmlError(void*, xmlErrorPtr error) {
    if (error != nullptr && error->message != nullptr)
        Diagnostic(DiagnosticKind::kLine, "play-info: %s", error->message);
}

void TraceName(const char* what, const xmlChar* prefix, const xmlChar* name) {
    if (prefix == nullptr) {
        Diagnostic(DiagnosticKind::kLine, "%s: %s\n", what, Text(name));
    } else {
        Diagnostic(DiagnosticKind::kLine, "%s: %s:%s\n", what, Text(prefix), Text(name));
    }
}

// Event handler of libxml2's SAX2 push parser. The document is fed in large pieces, and events still stop exactly
// at the first fatal error, so the addresses read before a fault are kept. The parser hands over long text and CDATA
// sections in several consecutive pieces; a run of pieces is one node.
class PlayInfoReader {
  public:
    PlayInfoReader(xmlParserCtxtPtr context, std::vector<std::string>& urls)
        : context_(context), urls_(urls), trace_(TraceEnabled()) {
        context->_private = this;
    }

    static void InstallHandlers(xmlSAXHandler& sax) {
        // Nothing that would build a tree, load a definition or substitute an entity.
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = &PlayInfoReader::StartElement;
        sax.endElementNs = &PlayInfoReader::EndElement;
        sax.characters = &PlayInfoReader::Characters;
        sax.ignorableWhitespace = &PlayInfoReader::Characters;
        sax.cdataBlock = &PlayInfoReader::CdataBlock;
        sax.comment = &PlayInfoReader::Comment;
        sax.processingInstruction = &PlayInfoReader::ProcessingInstruction;
        sax.internalSubset = &PlayInfoReader::DocumentType;
        sax.serror = &OnXmlError;
    }

    // The end of the input: a CDATA section whose closing "]]>" was read counts even when the document breaks off
    // right after it.
    void Finish() {
        Guarded(context_, [](PlayInfoReader& self) { self.EndRun(self.cdataClosed_); });
    }

    bool Found() const { return found_; }

  private:
    enum class Run { kNone, kText, kCdata };

    // Only events of our own parser context count: libxml2 gives the text of an entity to a context of its own.
    static PlayInfoReader* Of(void* context) {
        auto* parser = static_cast<xmlParserCtxtPtr>(context);
        auto* self = static_cast<PlayInfoReader*>(parser->_private);
        return self != nullptr && self->context_ == parser ? self : nullptr;
    }

    // Exceptions must not cross libxml2's C frames: running out of memory ends the document like a fault.
    template <typename Step>
    static void Guarded(void* context, Step step) {
        PlayInfoReader* found = Of(context);
        if (found == nullptr)
            return;
        PlayInfoReader& self = *found;
        try {
            step(self);
        } catch (const std::bad_alloc&) {
            self.run_ = Run::kNone;
            self.runText_.clear();
            xmlStopParser(self.context_);
        }
    }

    static void StartElement(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar*, int,
                             const xmlChar**, int attributeCount, int defaultedCount, const xmlChar** attributes) {
        Guarded(context, [&](PlayInfoReader& self) {
            self.EndRun(true);
            // libxml2's own pull reader tells an empty element the same way: the tag ends in "/>" right here.
            const xmlChar* rest = self.context_->input->cur;
            const bool empty = rest != nullptr && rest[0] == '/' && rest[1] == '>';
            if (self.trace_)
                TraceStart(name, prefix, attributeCount - defaultedCount, attributes, empty);
            self.SetFlag(name, true);
            // An empty element has no end: its end event, which follows at once, is not one.
            self.skipEnd_ = empty;
        });
    }

    static void EndElement(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar*) {
        Guarded(context, [&](PlayInfoReader& self) {
            self.EndRun(true);
            if (self.skipEnd_) {
                self.skipEnd_ = false;
                return;
            }
            if (self.trace_)
                TraceName("End Element", prefix, name);
            self.SetFlag(name, false);
        });
    }

    static void Characters(void* context, const xmlChar* text, int length) {
        Guarded(context, [&](PlayInfoReader& self) {
            self.Continue(Run::kText);
            if (self.trace_)
                self.runText_.append(Text(text), static_cast<size_t>(length));
        });
    }

    static void CdataBlock(void* context, const xmlChar* text, int length) {
        Guarded(context, [&](PlayInfoReader& self) {
            self.Continue(Run::kCdata);
            if (self.trace_ || self.InUrl())
                self.runText_.append(Text(text), static_cast<size_t>(length));
            // The pieces point into the parser's input, which ends in a NUL. The last piece of a section is followed
            // by its "]]>"; an empty section comes alone and complete.
            self.cdataClosed_ =
                length == 0 || (text[length] == ']' && text[length + 1] == ']' && text[length + 2] == '>');
        });
    }

    static void Comment(void* context, const xmlChar* value) {
        Guarded(context, [&](PlayInfoReader& self) {
            self.EndRun(true);
            if (self.trace_)
                Diagnostic(DiagnosticKind::kLine, "Comment: %s\n", Text(value));
        });
    }

    static void ProcessingInstruction(void* context, const xmlChar* target, const xmlChar* data) {
        Guarded(context, [&](PlayInfoReader& self) {
            self.EndRun(true);
            if (self.trace_)
                Diagnostic(DiagnosticKind::kLine, "Processing Instruction name:%s value:%s\n", Text(target),
                           Text(data));
        });
    }

    // Document type definitions are refused: the read ends at the declaration.
    static void DocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
        Guarded(context, [](PlayInfoReader& self) {
            self.EndRun(true);
            if (self.trace_)
                Diagnostic(DiagnosticKind::kLine, "DOCTYPE is not printed\n");
            xmlStopParser(self.context_);
        });
    }

    // Attributes come as (localname, prefix, URI, value, end) quintuples, the defaulted ones last.
    static void TraceStart(const xmlChar* name, const xmlChar* prefix, int attributeCount, const xmlChar** attributes,
                           bool empty) {
        TraceName("Element", prefix, name);
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar** attribute = attributes + 5 * i;
            const std::string value(Text(attribute[3]), static_cast<size_t>(attribute[4] - attribute[3]));
            if (attribute[1] == nullptr) {
                Diagnostic(DiagnosticKind::kLine, "Attr: %s=\"%s\" \n", Text(attribute[0]), value.c_str());
            } else {
                Diagnostic(DiagnosticKind::kLine, "Attr: %s:%s=\"%s\" \n", Text(attribute[1]), Text(attribute[0]),
                           value.c_str());
            }
        }
        if (empty)
            Diagnostic(DiagnosticKind::kLine, " (empty)");
    }

    bool InUrl() const { return inVideo_ && inDurl_ && inUrl_; }

    void SetFlag(const xmlChar* name, bool value) {
        const char* local = Text(name);
        if (std::strcmp(local, "video") == 0)
            inVideo_ = value;
        if (std::strcmp(local, "durl") == 0)
            inDurl_ = value;
        if (std::strcmp(local, "url") == 0)
            inUrl_ = value;
    }

    void Continue(Run run) {
        if (run_ != run) {
            EndRun(true);
            run_ = run;
        }
    }

    // A text or CDATA node is complete: trace it, and take a complete CDATA section inside url inside durl inside
    // video as the next address.
    void EndRun(bool closed) {
        if (run_ == Run::kText && trace_)
            Diagnostic(DiagnosticKind::kLine, "Text: >%s<\n", runText_.c_str());
        if (run_ == Run::kCdata) {
            if (trace_)
                Diagnostic(DiagnosticKind::kLine, "CDATA: %s\n", runText_.c_str());
            if (closed && InUrl()) {
                urls_.push_back(std::move(runText_));
                found_ = true;
            }
        }
        run_ = Run::kNone;
        runText_.clear();
        cdataClosed_ = false;
    }

    xmlParserCtxtPtr context_;
    std::vector<std::string>& urls_;
    const bool trace_;
    bool inVideo_ = false;
    bool inDurl_ = false;
    bool inUrl_ = false;
    bool skipEnd_ = false;
    bool found_ = false;
    Run run_ = Run::kNone;
    std::string runText_;
    bool cdataClosed_ = false;
};

}  // namespace

TransferResult FetchPlayInfo(TransferFaultBox& faults, const SiteConfig& site, const std::string& tempPath,
                             const std::string& playInfoUrl) {
    HttpSession session(TransferTimeouts::ForPages(site));
    RetryRule retry(faults, kPlayInfoCaption, playInfoUrl);
    for (;;) {
        try {
            const std::unique_ptr<HttpResponse> response = session.Open(playInfoUrl, CachePolicy::Reload);
            if (!response) {
                Diagnostic(DiagnosticKind::kLine, "open url %s error!!\r\n", playInfoUrl.c_str());
                return TransferResult::Failed;
            }
            // A document cut off by a broken transfer goes with its file (not closed, so removed) and is fetched
            // anew, as the comment file is: its addresses up to the cut would pass for the whole list.
            const auto file = LocalFile::Create(tempPath, FileMode::Text);
            if (!file) {
                Diagnostic(DiagnosticKind::kLine, "open file %s error!!\r\n", tempPath.c_str());
                return TransferResult::Failed;
            }
            response->Limit(kMaxAnswerLine, kMaxLineAnswer, "FLV动态地址过大：超过16MiB，或有一行超过1MiB");
            std::string line;
            while (response->ReadLine(line)) {
                file->Write(line);
                file->Write("\r\n");
            }
            file->Close();
            return TransferResult::Ok;
        } catch (const TransferError& error) {
            if (!retry.Retry(error))
                return TransferResult::Aborted;
        }
    }
}

TransferResult ReadPlayInfo(const std::string& tempPath, std::vector<std::string>& segmentUrls) {
    segmentUrls.clear();
    InitXmlParserOnce();
    UniqueFile file = OpenFile(tempPath, "rb");
    if (!file) {
        Diagnostic(DiagnosticKind::kLine, "Error creating file reader, error is %08lx",
                   static_cast<unsigned long>(errno));
        return TransferResult::Failed;
    }
    XmlErrorScope quiet(&OnXmlError);
    xmlSAXHandler sax{};
    PlayInfoReader::InstallHandlers(sax);
    ContextHandle context(xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, tempPath.c_str()));
    if (!context) {
        Diagnostic(DiagnosticKind::kLine, "Error creating xml reader, error is %08lx", 1ul);
        return TransferResult::Failed;
    }
    // No network, no external subset, no entity substitution: the document comes from a server.
    xmlCtxtUseOptions(context.get(), XML_PARSE_NONET | XML_PARSE_NOWARNING);
    PlayInfoReader reader(context.get(), segmentUrls);

    std::vector<char> chunk(kChunkSize);
    for (;;) {
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
        if (got == 0) {
            if (std::ferror(file.get()))
                Diagnostic(DiagnosticKind::kLine, "play-info: cannot read %s: %s\n", tempPath.c_str(),
                           std::strerror(errno));
            xmlParseChunk(context.get(), nullptr, 0, 1);
            break;
        }
        if (xmlParseChunk(context.get(), chunk.data(), static_cast<int>(got), 0) != 0 ||
            context->instate == XML_PARSER_EOF)
            break;
    }
    reader.Finish();
    return reader.Found() ? TransferResult::Ok : TransferResult::Failed;
}

}  // namespace quorbel
