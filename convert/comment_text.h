// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A comment's text, kept in large shared chunks instead of one heap block per comment.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorbel {

class CommentTextStore;

namespace comment_text {
// The head of a block of texts; the units follow it. It lives while any text refers to it.
struct Chunk {
    std::atomic<uint64_t> refs;
    size_t bytes;  // the whole block, head included
    bool mapped;   // mapped for itself, else from operator new
};
void Release(Chunk* chunk) noexcept;
}  // namespace comment_text

// Reads as a std::u16string_view. A million comments each with a heap block of its own would cost a million
// allocations and, spread over fresh pages, most of the loading's page faults; texts loaded from a file lie back to
// back in their store's chunks instead. A copy shares the chunk (its count is atomic), so records may be copied to
// other lists and threads and outlive the list and the store that made them. A text set any other way gets a block
// of its own.
class CommentText {
  public:
    CommentText() noexcept = default;
    // Implicit, so that a text is set as a string is (`record.text = u"..."`).
    CommentText(std::u16string_view text);
    CommentText(const char16_t* text) : CommentText(std::u16string_view(text)) {}
    CommentText(const std::u16string& text) : CommentText(std::u16string_view(text)) {}

    CommentText(const CommentText& other) noexcept : data_(other.data_), size_(other.size_), offset_(other.offset_) {
        if (size_ != 0) {
            ChunkOf()->refs.fetch_add(1, std::memory_order_relaxed);
        }
    }
    CommentText(CommentText&& other) noexcept : data_(other.data_), size_(other.size_), offset_(other.offset_) {
        other.Forget();
    }
    CommentText& operator=(const CommentText& other) noexcept {
        CommentText copy(other);
        return *this = std::move(copy);
    }
    CommentText& operator=(CommentText&& other) noexcept {
        if (this != &other) {
            if (size_ != 0) {
                comment_text::Release(ChunkOf());
            }
            data_ = other.data_;
            size_ = other.size_;
            offset_ = other.offset_;
            other.Forget();
        }
        return *this;
    }
    ~CommentText() {
        if (size_ != 0) {
            comment_text::Release(ChunkOf());
        }
    }

    std::u16string_view view() const noexcept { return {data_, size_}; }
    operator std::u16string_view() const noexcept { return view(); }
    const char16_t* data() const noexcept { return data_; }
    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const char16_t* begin() const noexcept { return data_; }
    const char16_t* end() const noexcept { return data_ + size_; }

    // Also compares two texts, and a text with a literal, without making a text of it.
    friend bool operator==(const CommentText& a, std::u16string_view b) noexcept { return a.view() == b; }

  private:
    friend class CommentTextStore;

    // Takes over one reference to the chunk that holds the units; offset counts units from the chunk's first.
    CommentText(const char16_t* data, uint32_t size, uint32_t offset) noexcept
        : data_(data), size_(size), offset_(offset) {}

    comment_text::Chunk* ChunkOf() const noexcept {
        const char16_t* first = data_ - offset_;
        return const_cast<comment_text::Chunk*>(reinterpret_cast<const comment_text::Chunk*>(first) - 1);
    }
    void Forget() noexcept {
        data_ = u"";
        size_ = 0;
        offset_ = 0;
    }

    // An empty text refers to no chunk.
    const char16_t* data_ = u"";
    uint32_t size_ = 0;
    uint32_t offset_ = 0;
};

// Where one thread's loading puts the texts it makes: chunks that grow to a few MiB each, on huge pages once large,
// so that a million texts cost a few dozen page faults. Not for sharing between threads while texts are added; the
// texts themselves may go anywhere. Add throws std::bad_alloc when no memory is left.
class CommentTextStore {
  public:
    CommentTextStore() = default;
    CommentTextStore(const CommentTextStore&) = delete;
    CommentTextStore& operator=(const CommentTextStore&) = delete;
    ~CommentTextStore();

    CommentText Add(std::u16string_view text);

  private:
    void Retire() noexcept;

    comment_text::Chunk* chunk_ = nullptr;
    char16_t* units_ = nullptr;
    size_t used_ = 0;
    size_t room_ = 0;  // units
    uint64_t given_ = 0;
    size_t nextBytes_ = 0;
};

}  // namespace quorbel
