// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/comment_text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "platform/huge_pages.h"

namespace quorbel {
namespace comment_text {
namespace {

// A store's first chunk is small, so that a short file costs few pages; a file that fills it is likely long, and
// chunks of several huge pages then save a fault for every 4 KiB the small steps between would have taken.
constexpr size_t kFirstBytes = size_t{64} << 10;
constexpr size_t kLargestBytes = size_t{4} << 20;
// Texts longer than this get a block of their own, so that a chunk is never mostly wasted.
constexpr size_t kLongestShared = kLargestBytes / 4 / sizeof(char16_t);
// The references a store holds on its chunk while it adds texts, so that each text it gives costs no atomic step.
constexpr uint64_t kStoreShare = uint64_t{1} << 62;

char16_t* UnitsOf(Chunk* chunk) {
    return reinterpret_cast<char16_t*>(chunk + 1);
}

void Free(Chunk* chunk) noexcept {
    if (chunk->mapped) {
        UnmapHugePages(chunk, chunk->bytes);
    } else {
        ::operator delete(chunk);
    }
}

// A block of its own for one text, counted once.
Chunk* NewBlock(size_t units) {
    if (units > std::numeric_limits<uint32_t>::max()) {
        throw std::bad_alloc();
    }
    const size_t bytes = sizeof(Chunk) + units * sizeof(char16_t);
    return new (::operator new(bytes)) Chunk{{1}, bytes, false};
}

// A chunk mapped for itself, on a huge-page boundary once it spans one: each huge page then costs one fault.
Chunk* MapChunk(size_t bytes) {
    return new (MapHugePages(bytes)) Chunk{{kStoreShare}, bytes, true};
}

}  // namespace

void Release(Chunk* chunk) noexcept {
    if (chunk->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        Free(chunk);
    }
}

}  // namespace comment_text

using comment_text::Chunk;

// Half a heap string: a million records are moved by the sort and read in time order.
static_assert(sizeof(CommentText) == 16);

CommentText::CommentText(std::u16string_view text) {
    if (text.empty()) {
        return;
    }
    Chunk* chunk = comment_text::NewBlock(text.size());
    char16_t* units = comment_text::UnitsOf(chunk);
    std::memcpy(units, text.data(), text.size() * sizeof(char16_t));
    data_ = units;
    size_ = static_cast<uint32_t>(text.size());
}

CommentTextStore::~CommentTextStore() {
    Retire();
}

CommentText CommentTextStore::Add(std::u16string_view text) {
    if (text.empty()) {
        return CommentText();
    }
    if (text.size() > comment_text::kLongestShared) {
        return CommentText(text);
    }
    if (text.size() > room_ - used_) {
        nextBytes_ = nextBytes_ == 0 ? comment_text::kFirstBytes : comment_text::kLargestBytes;
        constexpr size_t kPage = 4096;
        const size_t fits = (sizeof(Chunk) + text.size() * sizeof(char16_t) + kPage - 1) & ~(kPage - 1);
        const size_t bytes = std::max(nextBytes_, fits);
        Chunk* chunk = comment_text::MapChunk(bytes);
        Retire();
        chunk_ = chunk;
        units_ = comment_text::UnitsOf(chunk);
        used_ = 0;
        room_ = (bytes - sizeof(Chunk)) / sizeof(char16_t);
    }
    char16_t* units = units_ + used_;
    std::memcpy(units, text.data(), text.size() * sizeof(char16_t));
    ++given_;
    const auto offset = static_cast<uint32_t>(used_);
    used_ += text.size();
    return CommentText(units, static_cast<uint32_t>(text.size()), offset);
}

// Gives back the share of the chunk's count that no text took.
void CommentTextStore::Retire() noexcept {
    if (chunk_ == nullptr) {
        return;
    }
    const uint64_t unused = comment_text::kStoreShare - given_;
    if (chunk_->refs.fetch_sub(unused, std::memory_order_acq_rel) == unused) {
        comment_text::Free(chunk_);
    }
    chunk_ = nullptr;
    units_ = nullptr;
    used_ = room_ = 0;
    given_ = 0;
}

}  // namespace quorbel
