// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "components/xml_combine.h"
#include "components/xml_combine_io.h"
#include "convert/comment_record.h"
#include "convert/plain_numbers.h"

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

}  // namespace

size_t LoadComments(const std::string& path, CommentList& list, double displayTime) {
    CommentFileStatus status;
    return LoadComments(path, list, displayTime, status);
}

size_t LoadComments(const std::string& path, CommentList& list, double displayTime, CommentFileStatus& status) {
    list.clear();
    list.shrink_to_fit();
    ReserveFor(path, list);
    // Each comment is converted as the reader hands it over, so the file's other texts are never held: the reader
    // reuses the entry's room, and only the comment's text is copied out, at its own size.
    const auto take = [&list, displayTime](CommentEntry& entry) {
        CommentRecord record;
        record.playTime = ReadCDouble(std::u16string_view(entry.fields[0]));
        record.text = std::u16string(entry.fields[1]);
        record.colour = SwapRedBlue(ReadCInt(std::u16string_view(entry.fields[4])));
        record.fontSize = ReadCInt(std::u16string_view(entry.fields[3]));
        record.mode = ReadCInt(std::u16string_view(entry.fields[5]));
        record.duration = record.mode != 0 ? displayTime : 86400000.0;
        list.push_back(std::move(record));
    };
    // Running out of memory ends the file like a fault and leaves the comments read before it.
    try {
        status = xml_combine::ReadCommentFile(path, take).status;
    } catch (const std::bad_alloc&) {
        status.opened = true;
        status.comments = list.size();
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
