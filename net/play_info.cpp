#include "net/play_info.h"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "net/diagnostics.h"
#include "net/http_transfer.h"
#include "net/http_transfer_rules.h"

namespace quorbel {

namespace {

struct ReaderDeleter {
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};
using ReaderPtr = std::unique_ptr<xmlTextReader, ReaderDeleter>;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Hands the document to the reader one byte at a time. The reader parses what it is given in one piece and drops
// the nodes of a piece that holds a parse error; byte by byte, every node completed before the error is still
// delivered, so the addresses read before it are kept. Play-info documents are small.
struct ByteFeed {
    std::FILE* file;
    bool started = false;

    static int Read(void* self, char* buffer, int length) {
        auto& feed = *static_cast<ByteFeed*>(self);
        // The first four bytes together, so that the reader can detect the encoding.
        const int want = std::min(length, feed.started ? 1 : 4);
        feed.started = true;
        const size_t got = std::fread(buffer, 1, static_cast<size_t>(want), feed.file);
        return got == 0 && std::ferror(feed.file) ? -1 : static_cast<int>(got);
    }
};

std::string Text(const xmlChar* text) {
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

std::string LocalName(xmlTextReaderPtr reader) {
    return Text(xmlTextReaderConstLocalName(reader));
}

// Parse errors end the read; they are diagnostics, not the user's business.
void OnXmlError(void*, const char* message, xmlParserSeverities, xmlTextReaderLocatorPtr) {
    NetDiagnostic("play-info: %s", message);
}

void TraceName(const char* what, xmlTextReaderPtr reader) {
    const std::string prefix = Text(xmlTextReaderConstPrefix(reader));
    const std::string name = LocalName(reader);
    if (prefix.empty()) {
        NetDiagnostic("%s: %s\n", what, name.c_str());
    } else {
        NetDiagnostic("%s: %s:%s\n", what, prefix.c_str(), name.c_str());
    }
}

void TraceNode(xmlTextReaderPtr reader, int type) {
    const std::string value = Text(xmlTextReaderConstValue(reader));
    switch (type) {
        case XML_READER_TYPE_ELEMENT: {
            const bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
            TraceName("Element", reader);
            if (xmlTextReaderMoveToFirstAttribute(reader) == 1) {
                do {
                    if (xmlTextReaderIsDefault(reader) == 1)
                        continue;
                    const std::string prefix = Text(xmlTextReaderConstPrefix(reader));
                    const std::string name = LocalName(reader);
                    const std::string attrValue = Text(xmlTextReaderConstValue(reader));
                    if (prefix.empty()) {
                        NetDiagnostic("Attr: %s=\"%s\" \n", name.c_str(), attrValue.c_str());
                    } else {
                        NetDiagnostic("Attr: %s:%s=\"%s\" \n", prefix.c_str(), name.c_str(), attrValue.c_str());
                    }
                } while (xmlTextReaderMoveToNextAttribute(reader) == 1);
                xmlTextReaderMoveToElement(reader);
            }
            if (empty)
                NetDiagnostic(" (empty)");
            break;
        }
        case XML_READER_TYPE_END_ELEMENT:
            TraceName("End Element", reader);
            break;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
            NetDiagnostic("Text: >%s<\n", value.c_str());
            break;
        case XML_READER_TYPE_CDATA:
            NetDiagnostic("CDATA: %s\n", value.c_str());
            break;
        case XML_READER_TYPE_COMMENT:
            NetDiagnostic("Comment: %s\n", value.c_str());
            break;
        case XML_READER_TYPE_PROCESSING_INSTRUCTION:
            NetDiagnostic("Processing Instruction name:%s value:%s\n", LocalName(reader).c_str(), value.c_str());
            break;
        case XML_READER_TYPE_DOCUMENT_TYPE:
            NetDiagnostic("DOCTYPE is not printed\n");
            break;
        default:
            break;
    }
}

}  // namespace

TransferResult FetchPlayInfo(WindowPort& window, const SiteConfig& site, const std::string& tempPath,
                             const std::string& playInfoUrl) {
    HttpSession session(TransferTimeouts::ForPages(site));
    RetryRule retry(window, kPlayInfoCaption);
    std::unique_ptr<HttpResponse> response;
    for (;;) {
        try {
            response = session.Open(playInfoUrl, CachePolicy::Reload);
            break;
        } catch (const TransferError& error) {
            if (!retry.Retry(error))
                return TransferResult::Aborted;
        }
    }
    if (!response) {
        NetDiagnostic("open url %s error!!\r\n", playInfoUrl.c_str());
        return TransferResult::Failed;
    }
    auto file = LocalFile::Create(tempPath, FileMode::Text);
    if (!file) {
        NetDiagnostic("open file %s error!!\r\n", tempPath.c_str());
        return TransferResult::Failed;
    }
    std::string line;
    while (response->ReadLine(line)) {
        file->Write(line);
        file->Write("\r\n");
    }
    file->Close();
    return TransferResult::Ok;
}

TransferResult ReadPlayInfo(const std::string& tempPath, std::vector<std::string>& segmentUrls) {
    segmentUrls.clear();
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(tempPath.c_str(), "rb"));
    if (!file) {
        NetDiagnostic("Error creating file reader, error is %08lx", static_cast<unsigned long>(errno));
        return TransferResult::Failed;
    }
    ByteFeed feed{file.get()};
    // No network, no external subset, no entity substitution: the document comes from a server.
    ReaderPtr reader(
        xmlReaderForIO(&ByteFeed::Read, nullptr, &feed, nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOWARNING));
    if (!reader) {
        NetDiagnostic("Error creating xml reader, error is %08lx", 1ul);
        return TransferResult::Failed;
    }
    xmlTextReaderSetErrorHandler(reader.get(), &OnXmlError, nullptr);

    const bool trace = TraceEnabled();
    bool inVideo = false;
    bool inDurl = false;
    bool inUrl = false;
    bool found = false;
    while (xmlTextReaderRead(reader.get()) == 1) {
        const int type = xmlTextReaderNodeType(reader.get());
        if (trace)
            TraceNode(reader.get(), type);
        if (type == XML_READER_TYPE_DOCUMENT_TYPE)
            break;  // document type definitions are refused
        if (type == XML_READER_TYPE_ELEMENT || type == XML_READER_TYPE_END_ELEMENT) {
            const bool start = type == XML_READER_TYPE_ELEMENT;
            const std::string name = LocalName(reader.get());
            if (name == "video")
                inVideo = start;
            if (name == "durl")
                inDurl = start;
            if (name == "url")
                inUrl = start;
        } else if (type == XML_READER_TYPE_CDATA && inVideo && inDurl && inUrl) {
            segmentUrls.push_back(Text(xmlTextReaderConstValue(reader.get())));
            found = true;
        }
    }
    return found ? TransferResult::Ok : TransferResult::Failed;
}

}  // namespace quorbel
