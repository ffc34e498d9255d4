// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "components/xml_combine.h"
#include "components/xml_combine_io.h"
#include "convert/comment_record.h"
#include "convert/comment_text.h"
#include "convert/conversion_threads.h"
#include "convert/plain_numbers.h"
#include "platform/cancel_flag.h"

namespace quorbel {
namespace {

// Growing the list by doubling would move and touch every record about twice, and while it moves, the old and the
// new list are both resident: the peak would be twice the records. Reserving by the file's size (no comment is
// shorter than this in either layout) costs only address space until the pages are used, so the reservation is not
// capped below any real file; where the system refuses that much address space the list grows as it goes. Huge
// pages keep a million records to a few hundred page faults.
void ReserveFor(const std::string& path, CommentList& list) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return;
    }
    constexpr size_t kSmallestComment = 48;
    constexpr size_t kMostReserved = size_t{1} << 30;
    const size_t comments = std::min(static_cast<size_t>(status.st_size) / kSmallestComment, kMostReserved);
    try {
        // Room for the continuations that cut comments add during the conversion.
        list.reserve(comments + comments / 16);
    } catch (const std::bad_alloc&) {
        return;  // the list grows as it goes
    }
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(list.data()) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(list.data() + list.capacity()) & ~(kHugePage - 1);
    if (end > begin) {
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}

// The fields of an entry that a record takes, in this order.
constexpr std::array<size_t, 5> kTaken = {0, 1, 3, 4, 5};

CommentRecord RecordOf(const std::array<std::u16string_view, 5>& fields, double displayTime, CommentTextStore& texts) {
    CommentRecord record;
    record.playTime = ReadCDouble(fields[0]);
    record.text = texts.Add(fields[1]);
    record.colour = SwapRedBlue(ReadCInt(fields[3]));
    record.fontSize = ReadCInt(fields[2]);
    record.mode = ReadCInt(fields[4]);
    record.duration = record.mode != 0 ? displayTime : 86400000.0;
    return record;
}

// Comments the parsing thread has read, their taken fields back to back.
struct EntryBlock {
    std::vector<char16_t> units;
    std::vector<uint32_t> ends;  // where each field ends in units, kTaken.size() per comment

    void Clear() {
        units.clear();
        ends.clear();
    }
    size_t Comments() const { return ends.size() / kTaken.size(); }
};

// Makes the records on a thread of its own while the calling thread parses the file: the parse is the larger half of
// loading, and the records then cost it no time. The calling thread keeps the parse because a signal (Ctrl+C) must
// interrupt its wait for a pipe, and the cancel flag is its own. Blocks of comments go from one to the other through
// a short queue, so only a few are ever held, and come out in file order.
class TwoThreadLoad {
  public:
    TwoThreadLoad(const std::string& path, CommentList& list, double displayTime)
        : path_(path), list_(list), displayTime_(displayTime) {}

    // False when no thread could be started; the caller reads the file itself then.
    bool Run(CommentFileStatus& status) {
        try {
            builder_ = std::thread([this] { Build(); });
        } catch (const std::exception&) {
            return false;
        }
        std::unique_ptr<EntryBlock> block;
        const auto sink = [&](CommentEntry& entry) {
            if (!block) {
                block = FreeBlock();
            }
            for (size_t field : kTaken) {
                block->units.insert(block->units.end(), entry.fields[field].begin(), entry.fields[field].end());
                block->ends.push_back(static_cast<uint32_t>(block->units.size()));
            }
            if (block->Comments() == kBlockComments || block->units.size() >= kBlockUnits) {
                Hand(std::move(block));
            }
        };
        try {
            status = xml_combine::ReadCommentFile(path_, sink).status;
            if (block && block->Comments() != 0) {
                Hand(std::move(block));
            }
        } catch (const std::bad_alloc&) {
            status.opened = true;
            const std::lock_guard lock(mutex_);
            outOfMemory_ = true;
        } catch (...) {
            Finish();
            throw;
        }
        Finish();
        if (fault_) {
            std::rethrow_exception(fault_);
        }
        if (outOfMemory_) {
            // As when one thread runs out: the file ends like a fault, with the comments made before it.
            status.wellFormed = false;
            status.comments = list_.size();
        }
        return true;
    }

  private:
    static constexpr size_t kBlockComments = 4096;
    static constexpr size_t kMostBlocks = 4;
    static constexpr size_t kBlockUnits = size_t{1} << 20;

    // Tells the builder that no more blocks come and waits for it.
    void Finish() {
        {
            const std::lock_guard lock(mutex_);
            parsed_ = true;
        }
        changed_.notify_all();
        builder_.join();
    }

    void Build() {
        BlockSignals();
        try {
            Take();
        } catch (const std::bad_alloc&) {
            Abandon(true);
        } catch (...) {
            {
                const std::lock_guard lock(mutex_);
                fault_ = std::current_exception();
            }
            Abandon(false);
        }
    }

    // A block to fill: a spent one, else a new one while fewer than kMostBlocks exist. Ends the parse (as a
    // shortage of memory, which the reader takes for a fault) once the builder has given up.
    std::unique_ptr<EntryBlock> FreeBlock() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return abandoned_ || !spent_.empty() || blocks_ < kMostBlocks; });
        if (abandoned_) {
            throw std::bad_alloc();
        }
        if (!spent_.empty()) {
            std::unique_ptr<EntryBlock> block = std::move(spent_.back());
            spent_.pop_back();
            return block;
        }
        ++blocks_;
        lock.unlock();
        auto block = std::make_unique<EntryBlock>();
        block->units.reserve(kBlockComments * 64);
        block->ends.reserve(kBlockComments * kTaken.size());
        return block;
    }

    void Hand(std::unique_ptr<EntryBlock> block) {
        {
            const std::lock_guard lock(mutex_);
            if (abandoned_) {
                return;
            }
            ready_.push_back(std::move(block));
        }
        changed_.notify_all();
    }

    void Take() {
        std::array<std::u16string_view, 5> fields;
        CommentTextStore texts;
        for (;;) {
            std::unique_ptr<EntryBlock> block;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return !ready_.empty() || parsed_; });
                if (ready_.empty()) {
                    return;
                }
                block = std::move(ready_.front());
                ready_.erase(ready_.begin());
            }
            size_t at = 0;
            for (size_t i = 0; i < block->ends.size(); i += kTaken.size()) {
                for (size_t f = 0; f < kTaken.size(); ++f) {
                    const size_t end = block->ends[i + f];
                    fields[f] = std::u16string_view(block->units.data() + at, end - at);
                    at = end;
                }
                list_.push_back(RecordOf(fields, displayTime_, texts));
            }
            block->Clear();
            {
                const std::lock_guard lock(mutex_);
                spent_.push_back(std::move(block));
            }
            changed_.notify_all();
        }
    }

    void Abandon(bool outOfMemory) {
        {
            const std::lock_guard lock(mutex_);
            abandoned_ = true;
            outOfMemory_ = outOfMemory_ || outOfMemory;
            ready_.clear();
        }
        changed_.notify_all();
    }

    const std::string& path_;
    CommentList& list_;
    const double displayTime_;
    std::thread builder_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<EntryBlock>> ready_;  // in file order
    std::vector<std::unique_ptr<EntryBlock>> spent_;
    size_t blocks_ = 0;
    bool parsed_ = false;
    bool abandoned_ = false;
    bool outOfMemory_ = false;
    std::exception_ptr fault_;
};

// Memory mapped for itself, so that it goes back to the system when freed: a block freed to the heap would stay with
// the thread's arena, and the records it held would count twice at the peak.
template <typename T>
struct MappedAllocator {
    using value_type = T;
    MappedAllocator() = default;
    template <typename U>
    explicit MappedAllocator(const MappedAllocator<U>&) {}
    T* allocate(size_t n) {
        void* memory = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, size_t n) { munmap(memory, n * sizeof(T)); }
    bool operator==(const MappedAllocator&) const = default;
};

// The second part's records, in blocks handed over in file order as each fills. Once its own part is read, the first
// part's thread moves them into the list while the second part is still being read, so that neither the move nor the
// list's new pages wait for the end. A few emptied blocks go back to be filled again; the others are freed at once,
// so that no record is held twice for long.
class HandedBlocks {
  public:
    using Block = std::vector<CommentRecord, MappedAllocator<CommentRecord>>;

    // On the second part's thread.
    void Add(CommentRecord record) {
        if (filling_.size() == kBlock) {
            Hand();
        }
        if (filling_.capacity() == 0) {
            filling_.reserve(kBlock);
        }
        filling_.push_back(std::move(record));
    }

    // Hands the last block over and tells the other thread that no more come; false when the block could not be
    // handed over (the part then failed).
    bool Finish() noexcept {
        bool handed = true;
        {
            const std::lock_guard lock(mutex_);
            try {
                if (!filling_.empty()) {
                    ready_.push_back(std::move(filling_));
                }
            } catch (const std::bad_alloc&) {
                handed = false;
            }
            done_ = true;
        }
        changed_.notify_all();
        return handed;
    }

    // On the first part's thread: appends the blocks to the list as they come, until Finish.
    void AppendTo(CommentList& list) {
        for (;;) {
            Block block;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return !ready_.empty() || done_; });
                if (ready_.empty()) {
                    return;
                }
                block = std::move(ready_.front());
                ready_.pop_front();
            }
            list.insert(list.end(), std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
            block.clear();
            const std::lock_guard lock(mutex_);
            if (spent_.size() < kMostSpent) {
                spent_.push_back(std::move(block));
            }
        }
    }

  private:
    static constexpr size_t kBlock = 4096;
    static constexpr size_t kMostSpent = 4;

    void Hand() {
        {
            const std::lock_guard lock(mutex_);
            ready_.push_back(std::move(filling_));
            filling_ = Block();
            if (!spent_.empty()) {
                filling_ = std::move(spent_.back());
                spent_.pop_back();
            }
        }
        changed_.notify_all();
    }

    Block filling_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> ready_;
    std::vector<Block> spent_;
    bool done_ = false;
};

// Reads a large file as two parts at once, each making its own records, the second on a thread of its own. False,
// with the list empty, when the file was not split or either part did not read cleanly: the caller then reads it
// whole, as if it had never been split.
bool LoadInTwoParts(const std::string& path, CommentList& list, double displayTime, CommentFileStatus& status) {
    std::optional<xml_combine::FileSplit> split;
    try {
        split = xml_combine::FindFileSplit(path);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!split) {
        return false;
    }
    const auto recordOf = [displayTime](const CommentEntry& entry, CommentTextStore& texts) {
        std::array<std::u16string_view, 5> fields;
        for (size_t f = 0; f < kTaken.size(); ++f) {
            fields[f] = entry.fields[kTaken[f]];
        }
        return RecordOf(fields, displayTime, texts);
    };
    HandedBlocks back;
    std::optional<xml_combine::ReadOutcome> second;
    // Each part stops as soon as the other failed: the whole read follows anyway.
    std::atomic<bool> firstFailed{false};
    std::atomic<bool> secondFailed{false};
    const std::atomic<bool>* const flag = CurrentCancelFlag();
    const auto readBack = [&] {
        BlockSignals();
        const CancelScope scope(flag);
        try {
            CommentTextStore texts;
            second = xml_combine::ReadCommentFilePart(
                path, *split, true, [&](CommentEntry& entry) { back.Add(recordOf(entry, texts)); }, firstFailed);
        } catch (...) {
            second.reset();
        }
        if (!back.Finish()) {
            second.reset();
        }
        secondFailed = !second;
    };
    std::thread thread;
    try {
        thread = std::thread(readBack);
    } catch (const std::system_error&) {
        return false;
    }
    std::optional<xml_combine::ReadOutcome> first;
    try {
        CommentTextStore texts;
        first = xml_combine::ReadCommentFilePart(
            path, *split, false, [&](CommentEntry& entry) { list.push_back(recordOf(entry, texts)); }, secondFailed);
        if (first) {
            back.AppendTo(list);
        }
    } catch (...) {
        first.reset();
    }
    firstFailed = !first;
    thread.join();
    if (first && second) {
        status = xml_combine::JoinParts(*first, *second).status;
        return true;
    }
    list.clear();
    return false;
}

}  // namespace

size_t LoadComments(const std::string& path, CommentList& list, double displayTime) {
    CommentFileStatus status;
    return LoadComments(path, list, displayTime, status);
}

size_t LoadComments(const std::string& path, CommentList& list, double displayTime, CommentFileStatus& status) {
    list.clear();
    list.shrink_to_fit();
    ReserveFor(path, list);
    bool loaded = false;
    if (ConversionThreadsOn()) {
        loaded = LoadInTwoParts(path, list, displayTime, status);
    }
    if (!loaded && ConversionThreadsOn()) {
        TwoThreadLoad load(path, list, displayTime);
        loaded = load.Run(status);
    }
    if (!loaded) {
        // Each comment is converted as the reader hands it over, so the file's other texts are never held: the
        // reader reuses the entry's room, and only the comment's text is copied out, into the store.
        CommentTextStore texts;
        const auto take = [&list, &texts, displayTime](CommentEntry& entry) {
            std::array<std::u16string_view, 5> fields;
            for (size_t f = 0; f < kTaken.size(); ++f) {
                fields[f] = entry.fields[kTaken[f]];
            }
            list.push_back(RecordOf(fields, displayTime, texts));
        };
        // Running out of memory ends the file like a fault and leaves the comments read before it.
        try {
            status = xml_combine::ReadCommentFile(path, take).status;
        } catch (const std::bad_alloc&) {
            status.opened = true;
            status.comments = list.size();
        }
    }
    if (status.cancelled || status.refusal != CommentFileRefusal::kNone) {
        CommentList().swap(list);
        return 0;
    }
    if (list.capacity() < list.size() + list.size() / 16) {
        try {
            list.reserve(list.size() + list.size() / 16);
        } catch (const std::bad_alloc&) {
        }
    }
    return list.size();
}

}  // namespace quorbel
