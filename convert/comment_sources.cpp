// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/comment_sources.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "components/comment_forms_io.h"
#include "components/xml_combine_io.h"
#include "convert/comment_text.h"
#include "platform/cancel_flag.h"

namespace quorbel {
namespace {

// A time that sorts: NaN (no time at all) goes last.
double SortKey(double seconds) {
    // With a raw NaN, both comparisons are false and stable_sort has no strict weak order; as
    // infinity, times {NaN, 2, 1} sort as 1, 2, NaN.
    return std::isnan(seconds) ? std::numeric_limits<double>::infinity() : seconds;
}

std::u16string Digits(double value) {
    char digits[32];
    // to_chars writes the shortest form that reads back to the same value, in ASCII, so widening
    // each char to char16_t keeps it; 32 bytes cover any double in that form.
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::u16string(digits, result.ptr);
}

std::u16string Digits(long long value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::u16string(digits, result.ptr);
}

// The comments of one input after its shift, with their extras.
void ReadSource(const CommentSource& source, double displayTime, bool keepExtras, uint32_t index,
                MergedComments& merged) {
    SourceOutcome outcome;
    CommentTextStore texts;
    // Records before first belong to earlier inputs, so the count below covers this input alone.
    const size_t first = merged.list.size();
    outcome.status = comment_forms::ReadAnyCommentFile(source.path, [&](CommentEntry& entry) {
        CommentRecord record = RecordOfEntry(entry, displayTime, texts);
        record.playTime += source.shift;
        // A record moved before 0 by the shift is counted and dropped, and its entry's extras are
        // not taken, so the three vectors stay the same length.
        if (record.playTime < 0) {
            ++outcome.beforeStart;
            return;
        }
        merged.list.push_back(std::move(record));
        merged.input.push_back(index);
        if (keepExtras) {
            // Fields 2 and 6 are the id and the sent time, which WriteCommentsAsSiteXml writes
            // back to the same fields.
            merged.extras.push_back({std::move(entry.fields[2]), std::move(entry.fields[6])});
        }
    });
    // The count includes the records dropped before the start, so it is every comment the file
    // gave.
    outcome.comments = merged.list.size() - first + outcome.beforeStart;
    merged.sources.push_back(std::move(outcome));
}

}  // namespace

bool SourceFailed(const SourceOutcome& outcome) {
    const CommentFileStatus& status = outcome.status;
    return status.cancelled || status.refusal != CommentFileRefusal::kNone || status.form == CommentForm::kUnknown;
}

bool MergeSources(const std::vector<CommentSource>& sources, double displayTime, bool keepDuplicates, bool keepExtras,
                  MergedComments& merged) {
    // Resetting first means a reused object holds only this call's inputs.
    merged = MergedComments();
    for (size_t i = 0; i < sources.size(); ++i) {
        ReadSource(sources[i], displayTime, keepExtras, static_cast<uint32_t>(i), merged);
        // The first failing input ends the merge; merged keeps what it and the earlier inputs
        // gave.
        if (SourceFailed(merged.sources.back()) || CancelRequested()) {
            return false;
        }
    }
    // Indices are sorted, not records, so each record moves only once, into the new list; the sort
    // is stable, and the list was filled input by input, so equal times keep input order and then
    // file order.
    std::vector<size_t> order(merged.list.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return SortKey(merged.list[a].playTime) < SortKey(merged.list[b].playTime);
    });
    // The comments of other inputs seen lately, by text: the views point into texts that the list keeps.
    struct Seen {
        double at;
        uint32_t input;
    };
    // The keys are views into the texts of merged.list, which does not change until the map is
    // cleared below.
    std::unordered_map<std::u16string_view, std::vector<Seen>> seen;
    std::vector<size_t> kept;
    kept.reserve(order.size());
    for (const size_t index : order) {
        const CommentRecord& record = merged.list[index];
        if (!keepDuplicates) {
            std::vector<Seen>& lately = seen[record.text.view()];
            // Records arrive in time order, so an entry older than the window can never match a
            // later record either: at 10.0, one seen at 8.5 is dropped and one at 9.2 stays.
            std::erase_if(lately, [&](const Seen& s) { return record.playTime - s.at > kDuplicateWindow; });
            const uint32_t input = merged.input[index];
            // Repeats within one input are kept, and a dropped record is not recorded, so it
            // cannot cause further drops.
            if (std::any_of(lately.begin(), lately.end(), [&](const Seen& s) { return s.input != input; })) {
                ++merged.duplicates;
                continue;
            }
            lately.push_back({record.playTime, input});
        }
        kept.push_back(index);
    }
    seen.clear();
    CommentList list;
    std::vector<uint32_t> input;
    std::vector<std::array<std::u16string, 2>> extras;
    // The extra sixteenth leaves room for continuations the queue inserts later, so its Finish
    // need not reallocate the list.
    list.reserve(kept.size() + kept.size() / 16);
    input.reserve(kept.size());
    for (const size_t index : kept) {
        list.push_back(std::move(merged.list[index]));
        input.push_back(merged.input[index]);
        if (keepExtras) {
            extras.push_back(std::move(merged.extras[index]));
        }
    }
    merged.list = std::move(list);
    merged.input = std::move(input);
    merged.extras = std::move(extras);
    // A cancel raised during the sort or the duplicate check still gives false, though the merged
    // list is complete.
    return !CancelRequested();
}

size_t ShiftComments(CommentList& sorted, double seconds) {
    if (seconds == 0) {
        return 0;
    }
    for (CommentRecord& record : sorted) {
        record.playTime += seconds;
    }
    // Because the list is sorted, the times below 0 form a prefix: {0.5, 1, 3} shifted by -1 give
    // {-0.5, 0, 2}, and one is left out.
    const auto start =
        std::find_if(sorted.begin(), sorted.end(), [](const CommentRecord& r) { return r.playTime >= 0; });
    const size_t before = static_cast<size_t>(start - sorted.begin());
    sorted.erase(sorted.begin(), start);
    return before;
}

bool WriteCommentsAsSiteXml(const std::string& path, const CommentList& list, const std::vector<size_t>& from,
                            const std::vector<std::array<std::u16string, 2>>& extras, WriteLimit limit) {
    std::vector<CommentEntry> entries(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const CommentRecord& record = list[i];
        auto& f = entries[i].fields;
        f[0] = Digits(record.playTime);
        f[1] = record.text.view();
        f[3] = Digits(static_cast<long long>(record.fontSize));
        // The record holds 0xBBGGRR, and SwapRedBlue only exchanges the outer bytes, so applying
        // it again gives back the file's 0xRRGGBB.
        f[4] = Digits(static_cast<long long>(SwapRedBlue(static_cast<int32_t>(record.colour))));
        f[5] = Digits(static_cast<long long>(record.mode));
        // Without an entry in from, the record's own index picks its extras, so from may be empty
        // for a list in merge order.
        const size_t origin = i < from.size() ? from[i] : i;
        if (origin < extras.size()) {
            f[2] = extras[origin][0];
            f[6] = extras[origin][1];
        }
        if (f[6].empty()) {
            f[6] = u"0";
        }
    }
    return xml_combine::WriteCommentFile(path, entries, xml_combine::Layout::kAttribute, limit);
}

}  // namespace quorbel
