// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/xml_combine.h"

#include <strings.h>

#include <functional>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "components/xml_combine_io.h"
#include "text/encoding.h"

namespace quorbel {

using xml_combine::Layout;

namespace {

// Appends each added comment that `entries` lacks; the set holds indices into `entries`, so each comment is hashed
// once and never copied.
long MergeInto(std::vector<CommentEntry>& entries, std::vector<CommentEntry>& added) {
    // Fields are folded in order with shifts and an odd constant, so two entries whose texts are
    // swapped between fields hash differently.
    const auto hash = [&entries](size_t index) {
        size_t seed = 0;
        for (const std::u16string& field : entries[index].fields) {
            seed ^= std::hash<std::u16string_view>()(field) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
        }
        return seed;
    };
    const auto equal = [&entries](size_t a, size_t b) { return entries[a] == entries[b]; };
    // The set holds indices rather than pointers, so its hash and equality look entries up anew
    // and stay valid when entries grows.
    std::unordered_set<size_t, decltype(hash), decltype(equal)> present(0, hash, equal);
    present.reserve(entries.size() + added.size());
    // Duplicates already within the source share one set slot but all stay in entries; only added
    // comments are ever dropped.
    for (size_t index = 0; index < entries.size(); ++index) {
        present.insert(index);
    }
    long appended = 0;
    entries.reserve(entries.size() + added.size());
    for (CommentEntry& entry : added) {
        // The candidate is pushed first so the set can hash it by its index, then popped if an
        // equal one is present. For entries {A} and added {A, B, B}, only the first B stays,
        // giving {A, B} and 1.
        entries.push_back(std::move(entry));
        if (present.insert(entries.size() - 1).second) {
            ++appended;
        } else {
            entries.pop_back();
        }
    }
    // Clearing added makes a second Merge without a new OpenAddXml append nothing.
    added.clear();
    return appended;
}

}  // namespace

bool CommentFileStatus::IsCommentDocument() const {
    // A recognised non-site form is enough. A site file needs a comment, or well-formed XML whose
    // root is not "html" in any case, so an empty "<i/>" passes and a comment-less "<HTML>" page
    // does not.
    if (form != CommentForm::kSite) {
        return form != CommentForm::kUnknown;
    }
    if (comments > 0) {
        return true;
    }
    return wellFormed && strcasecmp(root.c_str(), "html") != 0;
}

const char* DescribeCommentFile(const CommentFileStatus& status) {
    // A refusal outranks cancellation and form, so its reason is the one reported.
    switch (status.refusal) {
        case CommentFileRefusal::kDeclarations:
            return "document type declarations are refused";
        case CommentFileRefusal::kTooManyAttributes:
            return "an element has too many attributes";
        case CommentFileRefusal::kTooDeep:
            return "elements are nested too deep";
        case CommentFileRefusal::kNone:
            break;
    }
    if (status.cancelled) {
        return "cancelled";
    }
    if (status.form == CommentForm::kUnknown) {
        return "unknown comment form";
    }
    return status.IsCommentDocument() ? "" : "it is no comment document";
}

struct CXmlCombine::State {
    std::optional<Layout> sourceLayout;
    std::vector<CommentEntry> added;
};

CXmlCombine::CXmlCombine() : state_(new State) {}

CXmlCombine::~CXmlCombine() {
    delete state_;
}

// Running out of memory is the one exception that can arise here; like a broken file, it leaves what was read.
long CXmlCombine::OpenSourceXml(const std::u16string& path) {
    entries.clear();
    // The layout is reset before reading, so a failed read leaves no layout from an earlier
    // source.
    state_->sourceLayout.reset();
    try {
        state_->sourceLayout = xml_combine::ReadCommentFile(Utf16ToUtf8(path), entries).first;
    } catch (const std::bad_alloc&) {
    }
    return static_cast<long>(entries.size());
}

long CXmlCombine::OpenAddXml(const std::u16string& path) {
    state_->added.clear();
    try {
        xml_combine::ReadCommentFile(Utf16ToUtf8(path), state_->added);
    } catch (const std::bad_alloc&) {
    }
    return static_cast<long>(state_->added.size());
}

long CXmlCombine::Merge() {
    try {
        return MergeInto(entries, state_->added);
    } catch (const std::bad_alloc&) {
        // The added comments are dropped so a later Merge does not retry them.
        state_->added.clear();
        return 0;
    }
}

int CXmlCombine::WriteToFile(const std::u16string& path, WriteLimit limit) {
    // Element layout is used when the source gave no comment or its read failed.
    const Layout layout = state_->sourceLayout.value_or(Layout::kElement);
    try {
        return xml_combine::WriteCommentFile(Utf16ToUtf8(path), entries, layout, limit) ? 0 : -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

}  // namespace quorbel
