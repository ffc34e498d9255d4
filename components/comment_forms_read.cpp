// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/comment_forms_io.h"

namespace quorbel::comment_forms {

CommentFileStatus ReadOtherForm(const std::string& path, CommentForm form, const xml_combine::EntrySink& sink) {
    // A fresh status is made for each call, so nothing carries over from an earlier file.
    CommentFileStatus status;
    switch (form) {
        case CommentForm::kChatXml:
            ReadChatXml(path, sink, status);
            break;
        case CommentForm::kChatJson:
        case CommentForm::kNestedJson:
        case CommentForm::kCountJson:
            ReadJsonComments(path, sink, status);
            break;
        case CommentForm::kScript:
            ReadScriptComments(path, sink, status);
            break;
        case CommentForm::kSite:
        case CommentForm::kUnknown:
            // No file is opened here, yet the status reports it as opened with form kUnknown, as
            // for a file found to be none of the forms.
            status.opened = true;
            status.form = CommentForm::kUnknown;
            break;
    }
    return status;
}

CommentFileStatus ReadAnyCommentFile(const std::string& path, const xml_combine::EntrySink& sink) {
    // The form comes from a separate read of the head. A pipe or unreadable file gives kSite, so
    // it is read once, by the site's reader, whose status alone is returned.
    const CommentForm form = DetectCommentForm(path);
    if (form == CommentForm::kSite) {
        return xml_combine::ReadCommentFile(path, sink).status;
    }
    return ReadOtherForm(path, form, sink);
}

}  // namespace quorbel::comment_forms
