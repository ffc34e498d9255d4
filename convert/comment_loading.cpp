// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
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

#include "components/comment_forms.h"
#include "components/comment_forms_io.h"
#include "components/xml_combine.h"
#include "components/xml_combine_io.h"
#include "convert/comment_record.h"
#include "convert/comment_run.h"
#include "convert/comment_text.h"
#include "convert/conversion_threads.h"
#include "convert/plain_numbers.h"
#include "convert/time_order.h"
#include "platform/cancel_flag.h"

namespace quorbel {
namespace {

// The size of the file, 0 when it is no regular file; room is reserved by it.
uint64_t RegularFileSize(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return 0;
    }
    return static_cast<uint64_t>(status.st_size);
}

// The most comments that `bytes` of a file can hold: no comment is shorter than this in either layout. Reserving by
// it costs only address space until the pages are used.
size_t CommentsAtMost(uint64_t bytes) {
    constexpr uint64_t kSmallestComment = 48;
    return static_cast<size_t>(bytes / kSmallestComment);
}

// Growing the list by doubling would move and touch every record about twice, and while it moves, the old and the
// new list are both resident: the peak would be twice the records. So the list is reserved by the file's size, and
// the reservation is not capped below any real file; where the system refuses that much address space the list
// grows as it goes. Huge pages keep a million records to a few hundred page faults.
void ReserveFor(uint64_t fileSize, CommentList& list) {
    constexpr size_t kMostReserved = size_t{1} << 30;
    const size_t comments = std::min(CommentsAtMost(fileSize), kMostReserved);
    if (comments == 0) {
        return;
    }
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

LoadedComment LoadedOf(const std::array<std::u16string_view, 5>& fields, CommentTextStore& texts) {
    LoadedComment comment;
    comment.playTime = ReadCDouble(fields[0]);
    comment.text = texts.Add(fields[1]);
    comment.colour = SwapRedBlue(ReadCInt(fields[3]));
    comment.fontSize = ReadCInt(fields[2]);
    comment.mode = ReadCInt(fields[4]);
    return comment;
}

CommentRecord RecordOf(const std::array<std::u16string_view, 5>& fields, double displayTime, CommentTextStore& texts) {
    return RecordOf(LoadedOf(fields, texts), displayTime);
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

// Reads a large file as two parts at once, the second on a thread of its own. With `sorted`, each thread then sorts
// its part's comments and the parts are merged, so that the list comes out in time order (unless a time is NaN or
// the cancel flag was raised: SortCommentsByTime sees to those). False, with the list empty, when the file was not
// split or either part did not read cleanly: the caller then reads it whole, as if it had never been split.
bool LoadInTwoParts(const std::string& path, uint64_t fileSize, CommentList& list, double displayTime,
                    CommentFileStatus& status, bool sorted) {
    std::optional<xml_combine::FileSplit> split;
    try {
        split = xml_combine::FindFileSplit(path);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!split) {
        return false;
    }
    const auto loadedOf = [](const CommentEntry& entry, CommentTextStore& texts) {
        std::array<std::u16string_view, 5> fields;
        for (size_t f = 0; f < kTaken.size(); ++f) {
            fields[f] = entry.fields[kTaken[f]];
        }
        return LoadedOf(fields, texts);
    };
    // Each part reads into a run of its own and sorts it there: in the list, the first part would leave no room
    // before the second, and merging the second into it would hold its records twice. The runs hold only what the
    // file says, so sorting them moves half the bytes.
    const auto readPart = [&](bool second, CommentRun& run, bool& runSorted, const std::atomic<bool>& stop) {
        std::optional<xml_combine::ReadOutcome> outcome;
        try {
            const uint64_t partBytes = second ? fileSize - std::min(fileSize, split->at) : split->at;
            run.Reserve(CommentsAtMost(partBytes) + 1);
            CommentTextStore texts;
            outcome = xml_combine::ReadCommentFilePart(
                path, *split, second, [&](CommentEntry& entry) { run.Add(loadedOf(entry, texts)); }, stop);
            runSorted = outcome && sorted && time_order::SortRunByTime(run.Comments());
        } catch (...) {
            outcome.reset();
        }
        return outcome;
    };
    CommentRun front;
    CommentRun back;
    bool frontSorted = false;
    bool backSorted = false;
    std::optional<xml_combine::ReadOutcome> second;
    // Each part stops as soon as the other failed: the whole read follows anyway.
    std::atomic<bool> firstFailed{false};
    std::atomic<bool> secondFailed{false};
    const std::atomic<bool>* const flag = CurrentCancelFlag();
    std::thread thread;
    try {
        thread = std::thread([&] {
            BlockSignals();
            const CancelScope scope(flag);
            second = readPart(true, back, backSorted, firstFailed);
            secondFailed = !second;
        });
    } catch (const std::system_error&) {
        return false;
    }
    const std::optional<xml_combine::ReadOutcome> first = readPart(false, front, frontSorted, secondFailed);
    firstFailed = !first;
    thread.join();
    if (!first || !second) {
        return false;
    }
    try {
        AppendRuns(list, front, back, frontSorted && backSorted, displayTime);
    } catch (const std::bad_alloc&) {
        list.clear();
        return false;
    }
    status = xml_combine::JoinParts(*first, *second).status;
    return true;
}

// A file of another form than the site's, read on this thread: such files are not the large ones.
void LoadOtherForm(const std::string& path, CommentForm form, CommentList& list, double displayTime,
                   CommentFileStatus& status) {
    CommentTextStore texts;
    const auto take = [&list, &texts, displayTime](CommentEntry& entry) {
        list.push_back(RecordOfEntry(entry, displayTime, texts));
    };
    try {
        status = comment_forms::ReadOtherForm(path, form, take);
    } catch (const std::bad_alloc&) {
        status.opened = true;
        status.form = form;
        status.comments = list.size();
    }
}

size_t Load(const std::string& path, CommentList& list, double displayTime, CommentFileStatus& status, bool sorted) {
    list.clear();
    list.shrink_to_fit();
    const uint64_t fileSize = RegularFileSize(path);
    ReserveFor(fileSize, list);
    bool loaded = false;
    // Only a regular file with content can be of another form: the site's form keeps its own ways below.
    if (const CommentForm form = fileSize > 0 ? DetectCommentForm(path) : CommentForm::kSite;
        form != CommentForm::kSite) {
        LoadOtherForm(path, form, list, displayTime, status);
        loaded = true;
    }
    if (!loaded && ConversionThreadsOn()) {
        loaded = LoadInTwoParts(path, fileSize, list, displayTime, status, sorted);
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

}  // namespace

CommentRecord RecordOfEntry(const CommentEntry& entry, double displayTime, CommentTextStore& texts) {
    std::array<std::u16string_view, 5> fields;
    for (size_t f = 0; f < kTaken.size(); ++f) {
        fields[f] = entry.fields[kTaken[f]];
    }
    return RecordOf(fields, displayTime, texts);
}

size_t LoadComments(const std::string& path, CommentList& list, double displayTime) {
    CommentFileStatus status;
    return LoadComments(path, list, displayTime, status);
}

size_t LoadComments(const std::string& path, CommentList& list, double displayTime, CommentFileStatus& status) {
    return Load(path, list, displayTime, status, false);
}

size_t LoadCommentsInTimeOrder(const std::string& path, CommentList& list, double displayTime,
                               CommentFileStatus& status) {
    const size_t count = Load(path, list, displayTime, status, true);
    SortCommentsByTime(list);
    return count;
}

}  // namespace quorbel
