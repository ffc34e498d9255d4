#include "convert/comment_list_conversion.h"

#include "convert/comment_filters.h"
#include "convert/readable_layout.h"
#include "convert/ssa_output.h"
#include "convert/ssa_writer.h"
#include "convert/subtitle_converter.h"
#include "platform/cancel_flag.h"

namespace quorbel {

int ConvertCommentList(CommentList& list, const std::string& basePath, const ConversionOptions& options,
                       std::string* failure) {
    if (options.layout.FiltersOn() && !FilterComments(list, options.layout, failure)) {
        return -1;
    }
    if (CancelRequested()) {
        if (failure) {
            *failure = kConversionCancelled;
        }
        return -1;
    }
    if (options.layout.readable) {
        return WriteReadableScript(list, basePath, options, failure);
    }
    SubtitleConverter converter;
    SetUpConverter(converter, list, basePath, options);
    converter.output.SetWriteLimit(options.disk);
    converter.output.RefuseLinks(options.refuseLinks);
    const int result = WriteSsaFile(converter);
    TearDownConverter(converter);
    if (result != 0 && failure) {
        *failure = converter.failure;
    }
    return result;
}

}  // namespace quorbel
