// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "components/xml_attribute_scan.h"
#include "components/xml_combine_io.h"
#include "components/xml_parser_setup.h"
#include "platform/cancel_flag.h"
#include "platform/diagnostics.h"
#include "platform/file_owners.h"
#include "platform/file_write.h"
#include "text/encoding.h"

namespace quorbel::xml_combine {
namespace {

// Positions of the seven fields (see CommentEntry).
enum Field { kPlayTime = 0, kText = 1, kId = 2, kSize = 3, kColour = 4, kMode = 5, kSent = 6, kNoField = -1 };

// NONET and the absence of NOENT and DTDLOAD keep a hostile file from fetching anything or expanding entities.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
constexpr size_t kChunkSize = 256 << 10;
constexpr int kMostDepth = 256;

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

void OnParseError(void*, xmlErrorPtr error) {
    if (error != nullptr && error->level >= XML_ERR_ERROR) {
        Diagnostic(DiagnosticKind::kTrace, "comment file %s: line %d: %s", error->file != nullptr ? error->file : "?",
                   error->line, error->message != nullptr ? error->message : "parse error\n");
    }
}

std::string_view View(const xmlChar* begin, const xmlChar* end) {
    return std::string_view(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
}

// Names come from the parser's dictionary, so a pointer comparison settles it.
bool SameName(const xmlChar* name, const xmlChar* interned) {
    return name == interned ||
           (name != nullptr && name[0] == interned[0] &&
            std::strcmp(reinterpret_cast<const char*>(name), reinterpret_cast<const char*>(interned)) == 0);
}

// Decodes UTF-8 into `units`, which must have room for one unit per byte. Comment texts are ASCII or characters
// of the basic plane; those are decoded here in one pass, and the first byte of any other form hands the rest
// to the general decoder, whose result it is, since a code point's decoding never depends on what came before.
// Returns the units written and the bytes read.
std::pair<size_t, size_t> DecodeCommon(std::string_view text, char16_t* units) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto continuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    size_t pos = 0;
    char16_t* out = units;
    while (pos < text.size()) {
        const unsigned char lead = byte(pos);
        if (lead < 0x80) {
            *out++ = lead;
            pos += 1;
        } else if (lead >= 0xC2 && lead <= 0xDF && continuation(pos + 1)) {
            *out++ = static_cast<char16_t>(((lead & 0x1F) << 6) | (byte(pos + 1) & 0x3F));
            pos += 2;
        } else if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && continuation(pos + 1) && continuation(pos + 2)) {
            // E0 may be overlong and ED may give a surrogate: those leads take the general way.
            *out++ =
                static_cast<char16_t>(((lead & 0x0F) << 12) | ((byte(pos + 1) & 0x3F) << 6) | (byte(pos + 2) & 0x3F));
            pos += 3;
        } else {
            break;
        }
    }
    return {static_cast<size_t>(out - units), pos};
}

// Appends UTF-8 to a field with one allocation at most: growing a string unit by unit would allocate several times
// per field, and allocation is most of the cost of reading a large file. `scratch` is reused room for decoding.
void AppendText(std::string_view text, std::u16string& field, std::u16string& scratch) {
    if (scratch.size() < text.size()) {
        scratch.resize(std::max(text.size(), 2 * scratch.size()));
    }
    const auto [units, read] = DecodeCommon(text, scratch.data());
    const std::string_view rest = text.substr(read);
    size_t restUnits = 0;
    for (const char c : rest) {
        const auto byte = static_cast<unsigned char>(c);
        restUnits += (byte & 0xC0) != 0x80;  // a lead byte or ASCII starts one unit
        restUnits += byte >= 0xF0;           // outside the basic plane: a surrogate pair
    }
    field.reserve(field.size() + units + restUnits);
    field.append(scratch.data(), units);
    if (!rest.empty()) {
        AppendUtf8AsUtf16(rest, field);
    }
}

// Event handler of libxml2's SAX2 parser. Events arrive strictly in document order and stop at the first fatal
// error, so exactly the comments that closed before a fault are kept; no tree is built.
class CommentReader {
  public:
    CommentReader(xmlParserCtxtPtr context, const EntrySink& sink, CommentFileStatus& status)
        : context_(context), sink_(sink), status_(status) {
        const auto intern = [context](const char* name) { return xmlDictLookup(context->dict, BAD_CAST name, -1); };
        d_ = intern("d");
        p_ = intern("p");
        id_ = intern("id");
        playTime_ = intern("playTime");
        message_ = intern("message");
        times_ = intern("times");
        fontsize_ = intern("fontsize");
        color_ = intern("color");
        mode_ = intern("mode");
        user_ = intern("user");
        context->_private = this;
    }

    std::optional<Layout> First() const { return first_; }

    // Whether the reader stands inside the root, between two of its children, with no comment open.
    bool BetweenComments() const { return depth_ == 1 && pendingDepth_ == -1 && target_ == kNoField; }

    static void InstallHandlers(xmlSAXHandler& sax) {
        // The defaults stay for the document prolog and entity declarations; everything that would build a tree
        // is ours or ignored.
        xmlSAXVersion(&sax, 2);
        sax.startElement = nullptr;
        sax.endElement = nullptr;
        sax.startElementNs = &CommentReader::StartElement;
        sax.endElementNs = &CommentReader::EndElement;
        sax.characters = &CommentReader::Characters;
        sax.ignorableWhitespace = &CommentReader::Characters;
        sax.cdataBlock = &CommentReader::Characters;
        sax.reference = [](void*, const xmlChar*) {};
        sax.comment = [](void*, const xmlChar*) {};
        sax.processingInstruction = [](void*, const xmlChar*, const xmlChar*) {};
        sax.internalSubset = &CommentReader::DocumentType;
        sax.serror = nullptr;
    }

    // Stops the parser for good: no more events, and the read loop ends.
    void Refuse(CommentFileRefusal refusal) {
        status_.refusal = refusal;
        pendingDepth_ = -1;
        target_ = kNoField;
        xmlStopParser(context_);
    }

  private:
    // A document type with declarations of its own is refused before any is read: entity references could make
    // a small file expand without bound, and attribute defaults add attributes to every element. The parser
    // stands at the '[' that opens them when it reports the document type. One without them reads as always.
    static void DocumentType(void* context, const xmlChar* name, const xmlChar* externalId, const xmlChar* systemId) {
        CommentReader* self = Of(context);
        if (self == nullptr) {
            return;
        }
        const xmlParserInputPtr input = self->context_->input;
        if (input != nullptr && input->cur != nullptr && input->cur < input->end && *input->cur == '[') {
            self->Refuse(CommentFileRefusal::kDeclarations);
            return;
        }
        xmlSAX2InternalSubset(context, name, externalId, systemId);
    }

    // Events of the parser's first look into an entity's replacement text come from another context: the
    // entity is not expanded, so they are dropped.
    static CommentReader* Of(void* context) {
        auto* parser = static_cast<xmlParserCtxtPtr>(context);
        auto* self = static_cast<CommentReader*>(parser->_private);
        return self != nullptr && self->context_ == parser ? self : nullptr;
    }

    // Exceptions must not cross libxml2's C frames: running out of memory ends the file like any other fault.
    template <typename Step>
    static void Guarded(void* context, Step step) {
        CommentReader* self = Of(context);
        if (self == nullptr) {
            return;
        }
        try {
            step(*self);
        } catch (const std::bad_alloc&) {
            self->pendingDepth_ = -1;
            self->target_ = kNoField;
            xmlStopParser(self->context_);
        }
    }

    static void StartElement(void* context, const xmlChar* localname, const xmlChar*, const xmlChar*, int,
                             const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
        Guarded(context, [&](CommentReader& self) { self.OnStart(localname, attributeCount, attributes); });
    }

    static void EndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
        Guarded(context, [](CommentReader& self) { self.OnEnd(--self.depth_); });
    }

    static void Characters(void* context, const xmlChar* text, int length) {
        Guarded(context, [&](CommentReader& self) {
            if (self.target_ != kNoField) {
                AppendText(View(text, text + length), self.pending_.fields[self.target_], self.units_);
            }
        });
    }

    // Attributes come as (localname, prefix, URI, value, end) quintuples.
    static const xmlChar** FindAttribute(int count, const xmlChar** attributes, const xmlChar* name) {
        for (int i = 0; i < count; ++i) {
            if (SameName(attributes[5 * i], name)) {
                return attributes + 5 * i;
            }
        }
        return nullptr;
    }

    std::string_view Value(const xmlChar** attribute) {
        return DecodedAttributeValue(View(attribute[3], attribute[4]), scratch_);
    }

    void OnStart(const xmlChar* name, int attributeCount, const xmlChar** attributes) {
        const int depth = depth_++;
        // The push parser keeps no depth limit of its own when no tree is built; a comment lies three deep.
        if (depth >= kMostDepth) {
            Refuse(CommentFileRefusal::kTooDeep);
            return;
        }
        if (depth == 0 && status_.root.empty()) {
            status_.root = reinterpret_cast<const char*>(name);
        }
        if (SameName(name, d_)) {
            if (auto* p = FindAttribute(attributeCount, attributes, p_)) {
                StartAttributeEntry(depth, p);
                PushFrame(depth, attributeCount, attributes);
                return;
            }
        }
        // Live-stream recordings keep gifts and paid messages beside the comments, each with its sender.
        if (depth == 1 && FindAttribute(attributeCount, attributes, user_) != nullptr) {
            ++status_.notes.otherElements[reinterpret_cast<const char*>(name)];
        }
        const Field field = SameName(name, playTime_)  ? kPlayTime
                            : SameName(name, message_) ? kText
                            : SameName(name, times_)   ? kSent
                                                       : kNoField;
        if (field != kNoField && depth > 0 && static_cast<size_t>(depth) <= frames_.size()) {
            if (pendingDepth_ != depth - 1 || layout_ != Layout::kElement) {
                StartElementEntry(depth - 1);
            }
            pending_.fields[field].clear();
            if (field == kText) {
                ReadMessageAttributes(attributeCount, attributes);
            }
            target_ = field;
            targetDepth_ = depth;
        }
        PushFrame(depth, attributeCount, attributes);
    }

    void OnEnd(int depth) {
        if (depth == targetDepth_) {
            target_ = kNoField;
            targetDepth_ = -1;
        }
        if (depth == pendingDepth_) {
            if (!first_) {
                first_ = layout_;
            }
            sink_(pending_);
            ++status_.comments;
            ClearPending();
            pendingDepth_ = -1;
            target_ = kNoField;
        }
    }

    // Keeps the id of every open element in case its children turn out to be element-form fields.
    void PushFrame(int depth, int attributeCount, const xmlChar** attributes) {
        if (static_cast<size_t>(depth) >= frames_.size()) {
            frames_.resize(depth + 1);
        }
        Frame& frame = frames_[depth];
        if (auto* id = FindAttribute(attributeCount, attributes, id_)) {
            frame.id.assign(Value(id));
        } else {
            frame.id.clear();
        }
    }

    // Clearing keeps the fields' room for the next comment when the sink copied rather than took them: a reader
    // that streams a million comments then allocates almost nothing per comment.
    void ClearPending() {
        for (std::u16string& field : pending_.fields) {
            field.clear();
        }
    }

    // A comment that starts before the open one closed replaces it: the open one was not laid out as we read it.
    void Restart(int depth, Layout layout) {
        ClearPending();
        pendingDepth_ = depth;
        layout_ = layout;
        target_ = kNoField;
        targetDepth_ = -1;
    }

    void StartAttributeEntry(int depth, const xmlChar** p) {
        Restart(depth, Layout::kAttribute);
        const std::string_view value = Value(p);
        // p holds time, mode, size, colour, sent, pool, sender, id.
        static constexpr int kPositions[] = {kPlayTime, kMode, kSize, kColour, kSent, kNoField, kNoField, kId};
        size_t start = 0;
        for (int index = 0; index < 8 && start <= value.size(); ++index) {
            size_t comma = value.find(',', start);
            if (comma == std::string_view::npos) {
                comma = value.size();
            }
            if (kPositions[index] != kNoField) {
                AppendText(value.substr(start, comma - start), pending_.fields[kPositions[index]], units_);
            }
            start = comma + 1;
        }
        target_ = kText;
    }

    void StartElementEntry(int depth) {
        Restart(depth, Layout::kElement);
        AppendText(frames_[depth].id, pending_.fields[kId], units_);
    }

    void ReadMessageAttributes(int attributeCount, const xmlChar** attributes) {
        for (Field field : {kSize, kColour, kMode}) {
            pending_.fields[field].clear();
        }
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar* name = attributes[5 * i];
            const Field field = SameName(name, fontsize_) ? kSize
                                : SameName(name, color_)  ? kColour
                                : SameName(name, mode_)   ? kMode
                                                          : kNoField;
            if (field != kNoField) {
                AppendText(Value(attributes + 5 * i), pending_.fields[field], units_);
            }
        }
    }

    // An open element, with its id attribute (empty when it has none).
    struct Frame {
        std::string id;
    };

    xmlParserCtxtPtr context_;
    const EntrySink& sink_;
    CommentFileStatus& status_;
    const xmlChar* d_;
    const xmlChar* p_;
    const xmlChar* id_;
    const xmlChar* playTime_;
    const xmlChar* message_;
    const xmlChar* times_;
    const xmlChar* fontsize_;
    const xmlChar* color_;
    const xmlChar* mode_;
    const xmlChar* user_;

    int depth_ = 0;
    std::vector<Frame> frames_;
    CommentEntry pending_;
    int pendingDepth_ = -1;
    Layout layout_ = Layout::kElement;
    int target_ = kNoField;  // the field that text goes to
    int targetDepth_ = -1;   // depth of the element-form field element being read
    std::optional<Layout> first_;
    std::string scratch_;
    std::u16string units_;  // room for decoding a text before it joins its field
};

// Growing the list by doubling would touch every page about twice; each page fault is costly in the
// virtual machines this runs on. Reserving by the file's size and asking for huge pages lets a million comments
// land in a few hundred faults instead of a hundred thousand. Untouched reserved pages cost no memory.
void ReserveFor(const std::string& path, std::vector<CommentEntry>& out) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return;
    }
    constexpr size_t kSmallestComment = 48;  // bytes of a short comment in either layout
    constexpr size_t kMostReserved = size_t{8} << 20;
    const size_t wanted = out.size() + std::min(static_cast<size_t>(status.st_size) / kSmallestComment, kMostReserved);
    if (wanted <= out.capacity()) {
        return;
    }
    try {
        out.reserve(wanted);
    } catch (const std::bad_alloc&) {
        return;  // the list grows as it goes
    }
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(out.data() + out.size()) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(out.data() + out.capacity()) & ~(kHugePage - 1);
    if (end > begin) {
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}

}  // namespace

ReadOutcome ReadCommentFile(const std::string& path, std::vector<CommentEntry>& out) {
    ReserveFor(path, out);
    return ReadCommentFile(path, [&out](CommentEntry& entry) { out.push_back(std::move(entry)); });
}

namespace {

// Starts a push parser for `path` with the reader's handlers and options; null when libxml2 cannot make one.
ContextHandle NewParser(const std::string& path, xmlStructuredErrorFunc onError) {
    xmlSAXHandler sax{};
    CommentReader::InstallHandlers(sax);
    ContextHandle context(xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, path.c_str()));
    if (context) {
        xmlCtxtUseOptions(context.get(), kParseOptions);
        context->sax->serror = onError;
    }
    return context;
}

// Hands one block to the scan and the parser; false once either stops the read.
bool ParseBlock(xmlParserCtxtPtr context, CommentReader& reader, AttributeScan& scan, const char* data, size_t size) {
    if (!scan.Feed(data, size)) {
        reader.Refuse(CommentFileRefusal::kTooManyAttributes);
        return false;
    }
    return xmlParseChunk(context, data, static_cast<int>(size), 0) == 0 && context->instate != XML_PARSER_EOF;
}

// Errors of a part are only counted: any of them sends the file back to a whole read, which reports them.
thread_local int tPartErrors = 0;

void CountPartError(void*, xmlErrorPtr) {
    ++tPartErrors;
}

// Whether the parser has taken everything it was given up to white space between the root's children, with no
// fault so far and the reader between two comments.
bool AtRest(xmlParserCtxtPtr context, const CommentReader& reader) {
    if (tPartErrors != 0 || context->wellFormed == 0 || context->disableSAX != 0 ||
        context->instate != XML_PARSER_CONTENT || context->inputNr != 1 || !reader.BetweenComments()) {
        return false;
    }
    const xmlParserInputPtr input = context->input;
    for (const xmlChar* c = input->cur; c != nullptr && c < input->end; ++c) {
        if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') {
            return false;
        }
    }
    return true;
}

// Reads the file's bytes from `from` up to `to` (or its end) into the parser, block by block. False when the read
// stopped early for any reason, or the bytes ran out before `to`.
bool ParseRange(int fd, uint64_t from, std::optional<uint64_t> to, xmlParserCtxtPtr context, CommentReader& reader,
                AttributeScan& scan, const std::atomic<bool>& stop) {
    std::vector<char> chunk(kChunkSize);
    uint64_t at = from;
    while (!to || at < *to) {
        if (CancelRequested() || stop.load(std::memory_order_relaxed)) {
            return false;
        }
        const size_t wanted = to ? static_cast<size_t>(std::min<uint64_t>(chunk.size(), *to - at)) : chunk.size();
        const int64_t got = ReadBytesAt(fd, chunk.data(), wanted, at);
        if (got < 0 || (got == 0 && to)) {
            return false;
        }
        if (got == 0) {
            break;
        }
        if (!ParseBlock(context, reader, scan, chunk.data(), static_cast<size_t>(got))) {
            return false;
        }
        at += static_cast<uint64_t>(got);
    }
    return true;
}

}  // namespace

ReadOutcome ReadCommentFile(const std::string& path, const EntrySink& sink) {
    InitXmlParserOnce();
    ReadOutcome outcome;
    CommentFileStatus& status = outcome.status;

    // Opening the file ourselves keeps libxml2's own loaders (URLs, compressed files, unescaping) out of it.
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        return outcome;
    }
    XmlErrorScope quiet(OnParseError);
    ContextHandle context = NewParser(path, OnParseError);
    if (!context) {
        return outcome;
    }
    status.opened = true;
    CommentReader reader(context.get(), sink, status);
    AttributeScan scan;

    // A block takes the parser a few milliseconds, so checking the cancel flag between blocks answers at once.
    std::vector<char> chunk(kChunkSize);
    bool ended = false;
    for (;;) {
        if (CancelRequested()) {
            status.cancelled = true;
            break;
        }
        const ssize_t got = read(file.Get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            xmlParseChunk(context.get(), nullptr, 0, 1);
            ended = got == 0;
            break;
        }
        if (!ParseBlock(context.get(), reader, scan, chunk.data(), static_cast<size_t>(got))) {
            break;
        }
    }
    status.wellFormed = ended && context->wellFormed != 0 && status.refusal == CommentFileRefusal::kNone;
    outcome.first = reader.First();
    return outcome;
}

std::optional<ReadOutcome> ReadCommentFilePart(const std::string& path, const FileSplit& split, bool second,
                                               const EntrySink& sink, const std::atomic<bool>& stop) {
    InitXmlParserOnce();
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        return std::nullopt;
    }
    tPartErrors = 0;
    XmlErrorScope quiet(CountPartError);
    ContextHandle context = NewParser(path, CountPartError);
    if (!context) {
        return std::nullopt;
    }
    ReadOutcome outcome;
    CommentFileStatus& status = outcome.status;
    status.opened = true;
    CommentReader reader(context.get(), sink, status);
    AttributeScan scan;
    if (!second) {
        // The whole read stands where the second part's parser stands after the head: the rest reads the same.
        if (!ParseRange(file.Get(), 0, split.at, context.get(), reader, scan, stop) || !AtRest(context.get(), reader)) {
            return std::nullopt;
        }
    } else {
        if (!ParseBlock(context.get(), reader, scan, split.head.data(), split.head.size()) ||
            !AtRest(context.get(), reader) || status.comments != 0) {
            return std::nullopt;
        }
        if (!ParseRange(file.Get(), split.at, std::nullopt, context.get(), reader, scan, stop)) {
            return std::nullopt;
        }
        xmlParseChunk(context.get(), nullptr, 0, 1);
        if (tPartErrors != 0 || context->wellFormed == 0 || status.refusal != CommentFileRefusal::kNone) {
            return std::nullopt;
        }
        status.wellFormed = true;
    }
    outcome.first = reader.First();
    return outcome;
}

ReadOutcome JoinParts(const ReadOutcome& first, const ReadOutcome& second) {
    ReadOutcome whole;
    whole.first = first.first ? first.first : second.first;
    whole.status = second.status;
    whole.status.root = first.status.root;
    whole.status.comments = first.status.comments + second.status.comments;
    whole.status.notes = first.status.notes;
    whole.status.notes.Add(second.status.notes);
    return whole;
}

}  // namespace quorbel::xml_combine
