// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/comment_list_conversion.h"

#include "convert/comment_filters.h"
#include "convert/readable_layout.h"
#include "convert/ssa_output.h"
#include "convert/ssa_writer.h"
#include "convert/subtitle_converter.h"
#include "platform/cancel_flag.h"

namespace quorbel {

namespace {

// A cancelled reason becomes Cancelled whatever kind the caller passes, so a filter stopped by the
// flag is not reported as Failed.
Outcome Failure(std::string reason, OutcomeKind kind) {
    return {reason == kConversionCancelled ? OutcomeKind::Cancelled : kind, std::move(reason)};
}

}  // namespace

Outcome ConvertCommentList(CommentList& list, const std::string& basePath, const ConversionOptions& options) {
    std::string failure;
    // Filtering runs before either writer, so comments that are left out are never laid out.
    if (options.layout.FiltersOn() && !FilterComments(list, options.layout, &failure)) {
        return Failure(failure, OutcomeKind::Failed);
    }
    // This catches a cancel request that arrived when filtering was skipped or after its last
    // check.
    if (CancelRequested()) {
        return Failure(kConversionCancelled, OutcomeKind::Cancelled);
    }
    if (options.layout.readable) {
        // A nonzero result means failure, with the reason already written into failure.
        if (WriteReadableScript(list, basePath, options, &failure) != 0) {
            return Failure(failure, OutcomeKind::CannotWrite);
        }
        return {};
    }
    SubtitleConverter converter;
    SetUpConverter(converter, list, basePath, options);
    converter.output.SetWriteLimit(options.disk);
    converter.output.RefuseLinks(options.refuseLinks);
    const int result = WriteSsaFile(converter);
    // Teardown comes before the result check, so the converter is torn down on failure too;
    // converter.failure is read after it.
    TearDownConverter(converter);
    if (result != 0) {
        return Failure(converter.failure, OutcomeKind::CannotWrite);
    }
    return {};
}

}  // namespace quorbel
