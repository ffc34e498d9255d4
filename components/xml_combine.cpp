#include "components/xml_combine.h"

#include <functional>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "components/xml_combine_io.h"
#include "text/encoding.h"

namespace quorbel {

using xml_combine::Layout;

struct CXmlCombine::State {
    std::optional<Layout> sourceLayout;
    std::vector<CommentEntry> added;
};

CXmlCombine::CXmlCombine() : state_(new State) {}

CXmlCombine::~CXmlCombine() {
    delete state_;
}

long CXmlCombine::OpenSourceXml(const std::u16string& path) {
    entries.clear();
    state_->sourceLayout = xml_combine::ReadCommentFile(Utf16ToUtf8(path), entries);
    return static_cast<long>(entries.size());
}

long CXmlCombine::OpenAddXml(const std::u16string& path) {
    state_->added.clear();
    xml_combine::ReadCommentFile(Utf16ToUtf8(path), state_->added);
    return static_cast<long>(state_->added.size());
}

long CXmlCombine::Merge() {
    // The set holds indices into `entries`, so each comment is hashed once and never copied.
    const auto hash = [this](size_t index) {
        size_t seed = 0;
        for (const std::u16string& field : entries[index].fields) {
            seed ^= std::hash<std::u16string_view>()(field) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
        }
        return seed;
    };
    const auto equal = [this](size_t a, size_t b) { return entries[a] == entries[b]; };
    std::unordered_set<size_t, decltype(hash), decltype(equal)> present(0, hash, equal);
    present.reserve(entries.size() + state_->added.size());
    for (size_t index = 0; index < entries.size(); ++index) {
        present.insert(index);
    }
    long appended = 0;
    entries.reserve(entries.size() + state_->added.size());
    for (CommentEntry& entry : state_->added) {
        entries.push_back(std::move(entry));
        if (present.insert(entries.size() - 1).second) {
            ++appended;
        } else {
            entries.pop_back();
        }
    }
    state_->added.clear();
    return appended;
}

int CXmlCombine::WriteToFile(const std::u16string& path) {
    const Layout layout = state_->sourceLayout.value_or(Layout::kElement);
    return xml_combine::WriteCommentFile(Utf16ToUtf8(path), entries, layout) ? 0 : -1;
}

}  // namespace quorbel
