#include "net/http_transfer_rules.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/atomic_file.h"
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

std::unique_ptr<LocalFile> LocalFile::Create(const std::string& path, FileMode mode) {
    if (!IsPlainFileName(NamePart(path)))
        return nullptr;
    std::FILE* file = std::fopen(path.c_str(), "w+be");
    if (file == nullptr)
        return nullptr;
    // Blocks of 1 or 2 KiB arrive one by one: a larger buffer saves most of the write calls.
    std::setvbuf(file, nullptr, _IOFBF, 64 * 1024);
    return std::unique_ptr<LocalFile>(new LocalFile(file, path, mode));
}

LocalFile::~LocalFile() {
    if (file_ != nullptr)
        std::fclose(file_);
}

void LocalFile::Write(std::string_view bytes) {
    const std::string converted = mode_ == FileMode::Text ? WithCrLf(bytes) : std::string();
    const std::string_view out = mode_ == FileMode::Text ? std::string_view(converted) : bytes;
    size_t room = out.size();
    if (const long long limit = FullDiskLimit(); limit >= 0) {
        const auto capacity = static_cast<unsigned long long>(limit);
        room = static_cast<size_t>(std::min<unsigned long long>(room, capacity - std::min(written_, capacity)));
    }
    if (!out.empty() && std::fwrite(out.data(), 1, room, file_) != room) {
        throw std::system_error(errno, std::generic_category(), "cannot write file " + path_);
    }
    written_ += room;
    if (room < out.size()) {
        throw std::system_error(ENOSPC, std::generic_category(), "cannot write file " + path_);
    }
}

void LocalFile::Close() {
    if (file_ == nullptr)
        return;
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot write file " + path_);
    }
}

}  // namespace quorbel
