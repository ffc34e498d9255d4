#include <fcntl.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "components/xml_combine_io.h"
#include "text/encoding.h"

namespace quorbel::xml_combine {
namespace {

// Positions of the seven fields (see CommentEntry).
enum Field { kPlayTime = 0, kText = 1, kId = 2, kSize = 3, kColour = 4, kMode = 5, kSent = 6, kNoField = -1 };

// NONET and the absence of NOENT and DTDLOAD keep a hostile file from fetching anything or expanding entities.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

struct ReaderDeleter {
    void operator()(xmlTextReaderPtr reader) const { xmlFreeTextReader(reader); }
};
using ReaderHandle = std::unique_ptr<xmlTextReader, ReaderDeleter>;

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

bool Tracing() {
    static const bool tracing = std::getenv("QUORBEL_TRACE") != nullptr;
    return tracing;
}

void OnParseError(void* path, xmlErrorPtr error) {
    if (Tracing() && error != nullptr && error->level >= XML_ERR_ERROR) {
        std::printf("comment file %s: line %d: %s", static_cast<const char*>(path), error->line,
                    error->message != nullptr ? error->message : "parse error\n");
    }
}

// Errors outside the reader's own context (encoding conversion) go to the thread's structured handler; this keeps
// them off standard error while a file is read.
class QuietErrors {
public:
    explicit QuietErrors(const char* path)
        : handler_(xmlStructuredError), context_(xmlStructuredErrorContext) {
        xmlSetStructuredErrorFunc(const_cast<char*>(path), OnParseError);
    }
    ~QuietErrors() { xmlSetStructuredErrorFunc(context_, handler_); }

private:
    xmlStructuredErrorFunc handler_;
    void* context_;
};

std::string_view View(const xmlChar* text) {
    return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

// Names come from the reader's dictionary, so a pointer comparison usually settles it.
bool SameName(const xmlChar* name, const xmlChar* interned) {
    return name == interned || (name != nullptr && std::strcmp(reinterpret_cast<const char*>(name),
                                                               reinterpret_cast<const char*>(interned)) == 0);
}

class CommentReader {
public:
    CommentReader(xmlTextReaderPtr reader, std::vector<CommentEntry>& out) : reader_(reader), out_(out) {
        d_ = xmlTextReaderConstString(reader, BAD_CAST "d");
        p_ = xmlTextReaderConstString(reader, BAD_CAST "p");
        id_ = xmlTextReaderConstString(reader, BAD_CAST "id");
        playTime_ = xmlTextReaderConstString(reader, BAD_CAST "playTime");
        message_ = xmlTextReaderConstString(reader, BAD_CAST "message");
        times_ = xmlTextReaderConstString(reader, BAD_CAST "times");
        fontsize_ = xmlTextReaderConstString(reader, BAD_CAST "fontsize");
        color_ = xmlTextReaderConstString(reader, BAD_CAST "color");
        mode_ = xmlTextReaderConstString(reader, BAD_CAST "mode");
    }

    std::optional<Layout> Run() {
        while (xmlTextReaderRead(reader_) == 1) {
            switch (xmlTextReaderNodeType(reader_)) {
                case XML_READER_TYPE_ELEMENT:
                    OnStart();
                    break;
                case XML_READER_TYPE_END_ELEMENT:
                    OnEnd(xmlTextReaderDepth(reader_));
                    break;
                case XML_READER_TYPE_TEXT:
                case XML_READER_TYPE_CDATA:
                case XML_READER_TYPE_WHITESPACE:
                case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
                    if (target_ != kNoField) {
                        AppendUtf8AsUtf16(View(xmlTextReaderConstValue(reader_)), pending_.fields[target_]);
                    }
                    break;
                default:
                    break;  // entity references stay unexpanded: their text is left out
            }
        }
        return first_;
    }

private:
    // An element that is still open, with its id attribute kept in case it turns out to hold element-form fields.
    struct Frame {
        std::string id;
        bool hasId = false;
    };

    void OnStart() {
        const int depth = xmlTextReaderDepth(reader_);
        const bool empty = xmlTextReaderIsEmptyElement(reader_) == 1;
        const xmlChar* name = xmlTextReaderConstLocalName(reader_);

        if (SameName(name, d_) && StartAttributeEntry(depth)) {
            if (empty) {
                OnEnd(depth);
            } else {
                PushFrame(depth);
            }
            return;
        }
        const Field field = SameName(name, playTime_)  ? kPlayTime
                            : SameName(name, message_) ? kText
                            : SameName(name, times_)   ? kSent
                                                       : kNoField;
        if (field != kNoField && depth > 0 && static_cast<size_t>(depth) <= frames_.size()) {
            if (pendingDepth_ != depth - 1 || layout_ != Layout::kElement) {
                StartElementEntry(depth - 1);
            }
            if (pendingDepth_ == depth - 1) {
                pending_.fields[field].clear();
                if (field == kText) {
                    ReadMessageAttributes();
                }
                target_ = field;
                targetDepth_ = depth;
                if (empty) {
                    OnEnd(depth);
                }
                return;
            }
        }
        if (!empty) {
            PushFrame(depth);
        }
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
            out_.push_back(std::move(pending_));
            pending_ = CommentEntry();
            pendingDepth_ = -1;
            target_ = kNoField;
        }
    }

    void PushFrame(int depth) {
        if (static_cast<size_t>(depth) >= frames_.size()) {
            frames_.resize(depth + 1);
        }
        Frame& frame = frames_[depth];
        frame.hasId = false;
        if (xmlTextReaderHasAttributes(reader_) == 1 && xmlTextReaderMoveToAttribute(reader_, id_) == 1) {
            frame.id.assign(View(xmlTextReaderConstValue(reader_)));
            frame.hasId = true;
            xmlTextReaderMoveToElement(reader_);
        }
    }

    // An element that starts before the open comment closed means that comment was not well formed for us; the
    // newest one wins.
    void Restart() {
        pending_ = CommentEntry();
        target_ = kNoField;
        targetDepth_ = -1;
    }

    bool StartAttributeEntry(int depth) {
        if (xmlTextReaderMoveToAttribute(reader_, p_) != 1) {
            return false;
        }
        Restart();
        const std::string_view p = View(xmlTextReaderConstValue(reader_));
        // p holds time, mode, size, colour, sent, pool, sender, id.
        static constexpr int kPositions[] = {kPlayTime, kMode, kSize, kColour, kSent, kNoField, kNoField, kId};
        size_t start = 0;
        for (int index = 0; index < 8 && start <= p.size(); ++index) {
            size_t comma = p.find(',', start);
            if (comma == std::string_view::npos) {
                comma = p.size();
            }
            if (kPositions[index] != kNoField) {
                AppendUtf8AsUtf16(p.substr(start, comma - start), pending_.fields[kPositions[index]]);
            }
            start = comma + 1;
        }
        xmlTextReaderMoveToElement(reader_);
        layout_ = Layout::kAttribute;
        pendingDepth_ = depth;
        target_ = kText;
        targetDepth_ = -1;
        return true;
    }

    void StartElementEntry(int depth) {
        Restart();
        layout_ = Layout::kElement;
        pendingDepth_ = depth;
        const Frame& frame = frames_[depth];
        if (frame.hasId) {
            AppendUtf8AsUtf16(frame.id, pending_.fields[kId]);
        }
    }

    void ReadMessageAttributes() {
        for (Field field : {kSize, kColour, kMode}) {
            pending_.fields[field].clear();
        }
        if (xmlTextReaderMoveToFirstAttribute(reader_) != 1) {
            return;
        }
        do {
            const xmlChar* name = xmlTextReaderConstLocalName(reader_);
            const Field field = SameName(name, fontsize_) ? kSize
                                : SameName(name, color_)  ? kColour
                                : SameName(name, mode_)   ? kMode
                                                          : kNoField;
            if (field != kNoField) {
                AppendUtf8AsUtf16(View(xmlTextReaderConstValue(reader_)), pending_.fields[field]);
            }
        } while (xmlTextReaderMoveToNextAttribute(reader_) == 1);
        xmlTextReaderMoveToElement(reader_);
    }

    xmlTextReaderPtr reader_;
    std::vector<CommentEntry>& out_;
    const xmlChar* d_;
    const xmlChar* p_;
    const xmlChar* id_;
    const xmlChar* playTime_;
    const xmlChar* message_;
    const xmlChar* times_;
    const xmlChar* fontsize_;
    const xmlChar* color_;
    const xmlChar* mode_;

    std::vector<Frame> frames_;
    CommentEntry pending_;
    int pendingDepth_ = -1;
    Layout layout_ = Layout::kElement;
    int target_ = kNoField;  // the field that text nodes go to
    int targetDepth_ = -1;   // depth of the field element of the element form
    std::optional<Layout> first_;
};

}  // namespace

std::optional<Layout> ReadCommentFile(const std::string& path, std::vector<CommentEntry>& out) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });

    // Opening the file ourselves keeps libxml2's own loaders (URLs, compressed files, unescaping) out of it.
    FdCloser file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        return std::nullopt;
    }
    QuietErrors quiet(path.c_str());
    ReaderHandle reader(xmlReaderForFd(file.fd, nullptr, nullptr, kParseOptions));
    if (!reader) {
        return std::nullopt;
    }
    xmlTextReaderSetStructuredErrorHandler(reader.get(), OnParseError, const_cast<char*>(path.c_str()));
    return CommentReader(reader.get(), out).Run();
}

}  // namespace quorbel::xml_combine
