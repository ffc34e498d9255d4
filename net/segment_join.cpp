// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/segment_join.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "components/flv_join.h"
#include "components/flv_parse.h"
#include "components/video_length.h"
#include "platform/diagnostics.h"
#include "platform/file_error.h"
#include "platform/reencode_script.h"

namespace quorbel {
namespace {

constexpr size_t kRawCopyBlock = 2048;
constexpr size_t kTargetBuffer = 1 << 20;

void CommitTarget(OutputFile& target) {
    if (!target.Commit()) {
        throw FileError::FromErrno(target.Path());
    }
}

// One segment that is not FLV: the target becomes the segment itself.
void CopyRaw(TransferProgress& reporting, OutputFile& target, std::FILE* source) {
    // The component has read into the header; the copy starts at the first byte again.
    std::rewind(source);
    char block[kRawCopyBlock];
    for (size_t n; (n = std::fread(block, 1, sizeof block, source)) > 0;) {
        if (!target.Write(block, n)) {
            throw FileError::FromErrno(target.Path());
        }
    }
    reporting.SetProgress(80);
    CommitTarget(target);
}

// Opens a segment file for reading; throws FileError when it cannot.
SegmentFile OpenSource(const std::string& path) {
    SegmentFile file = OpenFile(path, "rbe");
    if (!file) {
        throw FileError::FromErrno(path);
    }
    return file;
}

// Whether the file starts with an FLV header; none while fewer bytes than a header are there.
std::optional<bool> StartsAsFlv(const std::string& path) {
    const SegmentFile file = OpenFile(path, "rbe");
    uint8_t header[9];
    if (!file || std::fread(header, 1, sizeof header, file.get()) != sizeof header) {
        return std::nullopt;
    }
    return header[0] == 'F' && header[1] == 'L' && header[2] == 'V' && header[3] == 1;
}

}  // namespace

std::string ReencodedPath(const std::string& targetPath) {
    const size_t dot = targetPath.rfind('.');
    return (dot == std::string::npos ? targetPath + "." : targetPath.substr(0, dot + 1)) + "mpg";
}

Outcome JoinSegments(TransferProgress& reporting, OutputFile target, const std::vector<std::string>& segmentPaths) {
    SegmentJoin join(reporting, std::move(target), segmentPaths, false);
    for (size_t i = 0; i < segmentPaths.size(); ++i) {
        join.Complete(i);
    }
    return join.Finish();
}

SegmentJoin::SegmentJoin(TransferProgress& reporting, OutputFile target, std::vector<std::string> segmentPaths,
                         bool removeJoined, std::optional<WriteLimit> placeBytes)
    : reporting_(reporting),
      buffer_(kTargetBuffer),
      target_(std::move(target)),
      paths_(std::move(segmentPaths)),
      removeJoined_(removeJoined),
      placeLimit_(placeBytes),
      complete_(paths_.size(), false) {
    // Tags are written one by one, most of them a few KB long: through stdio's usual 4 KB buffer each costs
    // several small writes, which more than halves the speed of the join.
    std::setvbuf(target_.Stream(), buffer_.data(), _IOFBF, buffer_.size());
    joiner_ = std::make_unique<FlvJoiner>(target_);
    if (placeBytes && !paths_.empty()) {
        placement_ =
            std::make_unique<SegmentPlacement>(::fileno(target_.Stream()), target_.Path(), paths_, *placeBytes);
    }
    joiner_->StopWhen(&stop_);
    thread_ = std::thread([this] { Run(); });
}

SegmentJoin::~SegmentJoin() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (placement_) {
        placement_->Stop();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

void SegmentJoin::Complete(size_t index) {
    {
        std::lock_guard lock(mutex_);
        complete_.at(index) = true;
    }
    changed_.notify_all();
}

void SegmentJoin::Run() {
    Outcome result;
    try {
        for (size_t j = 0; j < paths_.size() && result; ++j) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return complete_[j] || stop_; });
            }
            if (stop_) {
                result = Outcome::Cancelled();
                break;
            }
            result = Join(j);
        }
    } catch (const FileError& error) {
        result = {OutcomeKind::CannotWrite, error.what()};
    } catch (const std::exception& error) {
        result = {OutcomeKind::Failed, error.what()};
    } catch (...) {
        result = {OutcomeKind::Failed, "the join failed"};
    }
    failed_ = !result;
    std::lock_guard lock(mutex_);
    outcome_ = std::move(result);
    changed_.notify_all();
}

Outcome SegmentJoin::Join(size_t index) {
    if (placement_ && placement_->Placed(index)) {
        // The placed segments stay as they arrived until every segment has shown its first bytes: the re-encoding
        // of one that is not FLV takes them all from their files.
        if (!placement_->WaitAllDecided(stop_)) {
            return Outcome::Cancelled();
        }
        if (!placement_->AnyNotFlv()) {
            return JoinPlaced(index);
        }
        if (!WaitAllComplete() || !placement_->WriteToFiles(stop_)) {
            return Outcome::Cancelled();
        }
    }
    const std::string& path = paths_[index];
    const SegmentFile source = OpenSource(path);
    // Every segment is FLV that is whole, or a video libavformat opens, before its bytes go into the target.
    const FlvCheck check = CheckFlvTags(source.get());
    if (check == FlvCheck::Broken || (check == FlvCheck::NotFlv && !MeasureVideoLength(path).measured)) {
        Diagnostic(DiagnosticKind::kLine, "%s is no whole video\r\n", path.c_str());
        return {OutcomeKind::BadData, "a segment is no whole video"};
    }
    if (notFlvAt_) {
        return {};
    }
    std::rewind(source.get());
    const Outcome appended = joiner_->Append(source.get());
    if (appended.Kind() == OutcomeKind::CannotWrite) {
        throw FileError(target_.Path(), appended.Message());
    }
    if (appended.Kind() == OutcomeKind::Cancelled) {
        return appended;
    }
    if (!appended) {
        // Nothing more is joined: Finish copies or re-encodes once every segment has been checked.
        notFlvAt_ = index;
        return {};
    }
    ++joined_;
    RemoveJoinedWhenSafe();
    return {};
}

Outcome SegmentJoin::JoinPlaced(size_t index) {
    SegmentPlacement::Slot slot = placement_->SlotOf(index);
    std::FILE* const stream = target_.Stream();
    if (std::fflush(stream) != 0) {
        throw FileError::FromErrno(target_.Path());
    }
    const off_t before = ftello(stream);
    if (before < 0) {
        throw FileError::FromErrno(target_.Path());
    }
    // What the head's tags take after the set-ups written so far.
    FlvSetUps last{joiner_->LastVideoSetUp(), joiner_->LastAudioSetUp()};
    const uint64_t headEnd = static_cast<uint64_t>(before) + (joiner_->Started() ? 0 : JoinedFileStart(slot.head)) +
                             KeptHeadBytes(ReadFlvHead(slot.head, true, slot.head.size()), last);
    if (headEnd > slot.restAt) {
        // The kept tags outgrow the room left for them (a set-up that an earlier segment replaced after its head):
        // everything placed from here on moves, once nothing is arriving any more.
        if (!WaitAllComplete()) {
            return Outcome::Cancelled();
        }
        placement_->MoveForward(index, headEnd - slot.restAt, &stop_);
        if (stop_) {
            return Outcome::Cancelled();
        }
        slot = placement_->SlotOf(index);
    }
    {
        // The head is a source of its own; the rest continues it in place.
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> head(fmemopen(slot.head.data(), slot.head.size(), "rb"),
                                                                   &std::fclose);
        if (!head) {
            throw FileError::FromErrno(paths_[index]);
        }
        const Outcome appended = joiner_->Append(head.get());
        if (appended.Kind() == OutcomeKind::CannotWrite) {
            throw FileError(target_.Path(), appended.Message());
        }
        if (!appended) {
            return appended;
        }
    }
    if (std::fflush(stream) != 0) {
        throw FileError::FromErrno(target_.Path());
    }
    const off_t written = ftello(stream);
    if (written < 0) {
        throw FileError::FromErrno(target_.Path());
    }
    auto at = static_cast<uint64_t>(written);
    if (at > slot.restAt) {
        return {OutcomeKind::Failed, "the head of a placed segment overran its rest"};
    }
    bool media = slot.headMedia;
    const std::vector<TagLook> looks = placement_->TakeLooks(index);
    const Outcome joined = JoinTagsInPlace(
        *joiner_, {::fileno(stream), slot.restAt, slot.restLength, *placeLimit_, &stop_, &looks}, at, media);
    if (joined.Kind() == OutcomeKind::CannotWrite) {
        throw FileError(target_.Path(), joined.Message());
    }
    if (joined.Kind() == OutcomeKind::BadData) {
        Diagnostic(DiagnosticKind::kLine, "%s is no whole video\r\n", paths_[index].c_str());
        return {OutcomeKind::BadData, "a segment is no whole video"};
    }
    if (!joined) {
        return joined;
    }
    if (fseeko(stream, static_cast<off_t>(at), SEEK_SET) != 0) {
        throw FileError::FromErrno(target_.Path());
    }
    ++joined_;
    RemoveJoinedWhenSafe();
    return {};
}

bool SegmentJoin::WaitAllComplete() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock,
                  [&] { return stop_ || std::all_of(complete_.begin(), complete_.end(), [](bool c) { return c; }); });
    return !stop_;
}

void SegmentJoin::TrimTarget() {
    if (!placement_) {
        return;
    }
    std::FILE* const stream = target_.Stream();
    const off_t end = std::fflush(stream) == 0 ? ftello(stream) : -1;
    if (end < 0 || ::ftruncate(::fileno(stream), end) != 0) {
        throw FileError::FromErrno(target_.Path());
    }
}

void SegmentJoin::RemoveJoinedWhenSafe() {
    // The re-encoding of a later segment that is not FLV takes every segment file, the joined ones too.
    if (!removeJoined_ || keepFiles_ || notFlvAt_) {
        return;
    }
    for (; flvHeadsSeen_ < paths_.size(); ++flvHeadsSeen_) {
        if (placement_ && !placement_->Decided(flvHeadsSeen_)) {
            return;
        }
        const std::optional<bool> flv =
            placement_ && placement_->Placed(flvHeadsSeen_) ? true : StartsAsFlv(paths_[flvHeadsSeen_]);
        if (!flv) {
            return;
        }
        if (!*flv) {
            keepFiles_ = true;
            return;
        }
    }
    for (; removed_ < joined_; ++removed_) {
        std::remove(paths_[removed_].c_str());
    }
}

Outcome SegmentJoin::Finish() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return outcome_.has_value(); });
    }
    thread_.join();
    if (!*outcome_) {
        return *outcome_;
    }
    try {
        if (!notFlvAt_) {
            TrimTarget();
            CommitTarget(target_);
            return {};
        }
        if (paths_.size() == 1) {
            // Measured as a video before the join began; the copy is the same bytes.
            const SegmentFile source = OpenSource(paths_.front());
            CopyRaw(reporting_, target_, source.get());
            return {};
        }
        // The target keeps what was joined before this source; the script makes the real video beside it.
        TrimTarget();
        CommitTarget(target_);
        if (!WriteAndStartReencodeScript(
                DefaultReencodeJob(paths_, ReencodedPath(target_.Path()), ReencodeSources::kMovedIn))) {
            Diagnostic(DiagnosticKind::kLine, "cannot start the re-encoding script\r\n");
        }
        return {};
    } catch (const FileError& error) {
        return {OutcomeKind::CannotWrite, error.what()};
    }
}

}  // namespace quorbel
