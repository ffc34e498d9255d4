#include "net/http_transfer_rules.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/file_write.h"
#include "text/encoding.h"
#include "text/paths.h"

namespace quorbel {

namespace {

// Cuts UTF-8 text to at most max bytes without splitting a character.
std::string CutUtf8(std::string text, size_t max) {
    if (text.size() <= max)
        return text;
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

std::string NamePart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool RetryRule::Retry(const TransferError& error) {
    // The user asked for it: nothing to retry and nothing to tell.
    if (dynamic_cast<const TransferCancelled*>(&error) != nullptr) {
        return false;
    }
    if (retriesLeft_ > 0) {
        --retriesLeft_;
        return true;
    }
    faults_.ShowTransferFault(CutUtf8(error.what(), kMaxMessageText), caption_);
    return false;
}

void RequireSuccessStatus(const HttpResponse& response) {
    const long status = response.StatusCode();
    if (status >= 400) {
        throw TransferError("The requested URL returned error: " + std::to_string(status));
    }
}

std::unique_ptr<LocalFile> LocalFile::Create(const std::string& path, FileMode mode, WriteLimit disk) {
    if (!IsPlainFileName(NamePart(path)))
        return nullptr;
    UniqueFile file = OpenFile(path, "w+be");
    if (!file)
        return nullptr;
    // Blocks of 1 or 2 KiB arrive one by one: a larger buffer saves most of the write calls.
    std::setvbuf(file.get(), nullptr, _IOFBF, 64 * 1024);
    return std::unique_ptr<LocalFile>(new LocalFile(std::move(file), path, mode, disk));
}

void LocalFile::Write(std::string_view bytes) {
    const std::string converted = mode_ == FileMode::Text ? WithCrLf(bytes) : std::string();
    const std::string_view out = mode_ == FileMode::Text ? std::string_view(converted) : bytes;
    if (!out.empty() && WriteFileBytes(out.data(), out.size(), file_.get(), disk_) != out.size()) {
        throw std::system_error(errno, std::generic_category(), "cannot write file " + path_);
    }
}

void LocalFile::Close() {
    if (file_ && !CloseFile(std::move(file_))) {
        throw std::system_error(errno, std::generic_category(), "cannot write file " + path_);
    }
}

}  // namespace quorbel
