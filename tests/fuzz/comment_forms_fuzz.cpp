// SPDX-License-Identifier: GPL-3.0-or-later
// Comment files of the other forms (chat XML, the JSON forms, scripts), as a damaged or hostile file gives them.
// The first byte picks the reader, so that every reader sees every input, or lets the content pick it as a
// conversion does. A reader must never crash, and must count exactly the comments it hands over.
#include <cstdlib>

#include "components/comment_forms.h"
#include "components/comment_forms_io.h"
#include "tests/fuzz/fuzz_scratch.h"

using namespace quorbel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view bytes = fuzz::AsText(data + 1, size - 1);
    CommentFormOfHead(bytes);
    const std::string path = fuzz::WriteScratch("input", bytes);
    size_t handed = 0;
    const auto sink = [&handed](CommentEntry& entry) {
        ++handed;
        if (entry.fields[0].empty()) {
            std::abort();  // every comment has a time
        }
    };
    CommentFileStatus status;
    switch (data[0] % 4) {
        case 0:
            status = comment_forms::ReadOtherForm(path, CommentForm::kChatXml, sink);
            break;
        case 1:
            status = comment_forms::ReadOtherForm(path, CommentForm::kChatJson, sink);
            break;
        case 2:
            status = comment_forms::ReadOtherForm(path, CommentForm::kScript, sink);
            break;
        default:
            status = comment_forms::ReadAnyCommentFile(path, sink);
            break;
    }
    if (status.comments != handed) {
        std::abort();
    }
    return 0;
}
