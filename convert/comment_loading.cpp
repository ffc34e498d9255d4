#include <utility>

#include "components/xml_combine.h"
#include "convert/comment_record.h"
#include "text/c_numbers.h"
#include "text/encoding.h"

namespace quorbel {

size_t LoadComments(const std::string& path, CommentList& list, double displayTime) {
    list.clear();
    list.shrink_to_fit();
    CXmlCombine file;
    file.OpenSourceXml(Utf8ToUtf16(path));
    // Room for the continuations that cut comments add during the conversion.
    list.reserve(file.entries.size() + file.entries.size() / 16);
    for (CommentEntry& entry : file.entries) {
        CommentRecord& record = list.emplace_back();
        record.playTime = CAtof(std::u16string_view(entry.fields[0]));
        // The component goes away right after; taking the text and freeing the rest keeps a large file from
        // being held twice.
        record.text = std::move(entry.fields[1]);
        record.colour = SwapRedBlue(CAtoi(std::u16string_view(entry.fields[4])));
        record.fontSize = CAtoi(std::u16string_view(entry.fields[3]));
        record.mode = CAtoi(std::u16string_view(entry.fields[5]));
        record.duration = record.mode != 0 ? displayTime : 86400000.0;
        for (std::u16string& field : entry.fields) {
            std::u16string().swap(field);
        }
    }
    return list.size();
}

}  // namespace quorbel
