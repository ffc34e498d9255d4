// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/placed_join.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "net/http_transfer.h"
#include "net/transfer_cancel.h"
#include "platform/file_error.h"
#include "platform/file_owners.h"
#include "platform/file_write.h"
#include "platform/work_folder.h"

namespace quorbel {
namespace {

// A head longer than this (a large script tag, many set-ups) is joined from the segment's file.
constexpr size_t kHeadLimit = 256 << 10;
// Placed rests are copied back out of the joined file in blocks of this size by WriteToFiles,
// using one buffer for every segment.
constexpr size_t kCopyBlock = 1 << 20;
// The size field in front of each tag: a look starts this many bytes before nextTag, and the step
// to the next tag adds it after the body.
constexpr size_t kFieldSize = 4;
// Looks kept per segment at most (18 bytes each): a segment of many tiny tags has the rest read back instead.
constexpr size_t kMaxLooks = 1 << 19;
// The tag header read by Scan, whose bytes 1 to 3 hold the body size.
constexpr size_t kTagHeaderSize = 11;
// Waits look this often whether the transfer was cancelled.
constexpr auto kWaitStep = std::chrono::milliseconds(50);

}  // namespace

// segments_ and inFileFrom_ are sized from paths_, not from the moved-from `paths`; this is right
// only because paths_ is declared before them. inFileFrom_ equal to the segment count means no
// segment has gone to its own file yet.
SegmentPlacement::SegmentPlacement(int targetFd, std::string targetPath, std::vector<std::string> paths,
                                   WriteLimit limit)
    : fd_(targetFd),
      targetPath_(std::move(targetPath)),
      paths_(std::move(paths)),
      limit_(limit),
      segments_(paths_.size()),
      inFileFrom_(paths_.size()) {}

template <typename Ready>
void SegmentPlacement::WaitFor(std::unique_lock<std::mutex>& lock, Ready ready) {
    // The wait is timed so that a cancel is noticed within kWaitStep even when nothing notifies.
    while (!ready()) {
        if (stopped_ || CancelRequested()) {
            throw TransferCancelled();
        }
        changed_.wait_for(lock, kWaitStep);
    }
}

void SegmentPlacement::KeepInFile(size_t index) {
    char first[9];
    size_t got = 0;
    // A file that cannot be opened leaves got at 0, so the head is read from no bytes.
    if (const UniqueFile file = OpenFile(paths_.at(index), "rbe")) {
        got = std::fread(first, 1, sizeof first, file.get());
    }
    // got < sizeof first marks the bytes as the whole file: the file ended before the buffer
    // filled.
    const FlvHead head = ReadFlvHead(std::string_view(first, got), got < sizeof first, kHeadLimit);
    std::lock_guard lock(mutex_);
    Segment& segment = segments_.at(index);
    segment.fate = Fate::InFile;
    segment.notFlv = head.state == FlvHead::State::NotFlv;
    // Lowering inFileFrom_ makes every later segment fail the placeable test in Settle, so they go
    // to their own files too.
    inFileFrom_ = std::min(inFileFrom_, index);
    changed_.notify_all();
}

void SegmentPlacement::Opened(size_t index, std::optional<uint64_t> length) {
    std::lock_guard lock(mutex_);
    Segment& segment = segments_.at(index);
    // A placed rest's offset and restEnd were worked out from the first length, so a second answer
    // must announce that same length.
    if (segment.fate == Fate::Placed && length != segment.length) {
        throw TransferError("The server sent the segment again with another length");
    }
    if (segment.fate == Fate::Open) {
        segment.length = length;
    }
}

void SegmentPlacement::StartedOver(size_t index) {
    std::lock_guard lock(mutex_);
    Segment& segment = segments_.at(index);
    // An open segment appends only bytes at held.size(), so dropping held lets the new bytes from
    // 0 fill it again. A placed one keeps its head, which Put then checks, and only restarts its
    // looks.
    if (segment.fate == Fate::Open) {
        segment.held.clear();
    } else if (segment.fate == Fate::Placed) {
        StartScan(segment);
    }
}

void SegmentPlacement::StartScan(Segment& segment) {
    const size_t head = segment.held.size();
    segment.looks.clear();
    // The first look starts with the head's last kFieldSize bytes, the field in front of the
    // rest's first tag. seen is set to the head's size, so Scan then accepts the rest from its
    // first byte.
    segment.look = segment.held.substr(head - kFieldSize);
    segment.nextTag = head;
    segment.seen = head;
    segment.scanning = true;
}

void SegmentPlacement::Scan(Segment& segment, uint64_t at, std::string_view bytes) {
    if (!segment.scanning || at != segment.seen) {
        // A part further on, before the bytes ahead of it: the join reads its tags.
        return;
    }
    // Only placed segments are scanned, and Settle places a segment only when its length is known.
    const uint64_t length = *segment.length;
    uint64_t position = at;
    while (!bytes.empty() && segment.scanning) {
        const uint64_t lookStart = segment.nextTag - kFieldSize;
        const uint64_t wanted = lookStart + segment.look.size();
        // Bytes before `wanted` are tag body the look does not need, so they are skipped.
        if (position < wanted) {
            const size_t skip = static_cast<size_t>(std::min<uint64_t>(bytes.size(), wanted - position));
            bytes.remove_prefix(skip);
            position += skip;
            continue;
        }
        // A look is cut at the segment's end. A look shorter than kFieldSize + kTagHeaderSize can
        // then only be the closing field, and scanning stops below.
        const uint64_t lookEnd = std::min<uint64_t>(segment.nextTag + sizeof(TagLook::bytes) - kFieldSize, length);
        const size_t take = static_cast<size_t>(std::min<uint64_t>(bytes.size(), lookEnd - position));
        segment.look.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        position += take;
        if (lookStart + segment.look.size() < lookEnd) {
            continue;
        }
        // Past kMaxLooks the looks stop, and the join reads the remaining tags back from the file.
        if (segment.looks.size() == kMaxLooks) {
            segment.scanning = false;
            break;
        }
        TagLook& look = segment.looks.emplace_back();
        look.size = static_cast<uint8_t>(segment.look.size());
        std::memcpy(look.bytes, segment.look.data(), segment.look.size());
        if (segment.look.size() < kFieldSize + kTagHeaderSize) {
            // The end of the rest, or bytes there that are no tag.
            segment.scanning = false;
            break;
        }
        const auto* header = reinterpret_cast<const uint8_t*>(segment.look.data()) + kFieldSize;
        // Example: header bytes 1 to 3 equal to 0, 1, 0 give a body of 256. With nextTag at 100
        // the next tag is at 100 + 11 + 256 + 4 = 371, and its look starts at 367.
        const uint64_t body = uint64_t{header[1]} << 16 | uint64_t{header[2]} << 8 | header[3];
        segment.nextTag += kTagHeaderSize + body + kFieldSize;
        // After a body shorter than two bytes the next look starts inside this one.
        const std::string previous = std::move(segment.look);
        const uint64_t nextStart = segment.nextTag - kFieldSize;
        segment.look = nextStart < lookStart + previous.size() ? previous.substr(nextStart - lookStart) : std::string();
        // A nextTag equal to length still scans, so the closing size field is kept as a final
        // short look.
        segment.scanning = segment.nextTag <= length;
    }
    // seen moves past every byte given, including those left once scanning stopped, so only bytes
    // that continue this run are scanned later.
    segment.seen = position + bytes.size();
}

void SegmentPlacement::Put(size_t index, uint64_t at, std::string_view bytes, std::FILE* file, WriteLimit disk) {
    std::unique_lock lock(mutex_);
    Segment& segment = segments_.at(index);
    if (segment.fate == Fate::Open) {
        // While the segment is open, only bytes that continue held are gathered. Settle may then
        // decide the fate and write them.
        if (at == segment.held.size()) {
            segment.held.append(bytes);
            Settle(lock, index, false, false, file, disk);
            return;
        }
        // A part further on waits for the first bytes to say where it goes.
        WaitFor(lock, [&] { return segment.fate != Fate::Open; });
    }
    // A segment in its own file is written to `file` outside the lock, at the position the caller
    // gave.
    if (segment.fate == Fate::InFile) {
        lock.unlock();
        WriteToFile(index, bytes, file, disk);
        return;
    }
    // The head is held already: bytes of it that come again must be the same.
    const std::string& head = segment.held;
    if (at < head.size()) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes.size(), head.size() - at));
        if (head.compare(static_cast<size_t>(at), n, bytes.substr(0, n)) != 0) {
            throw TransferError("The server sent the segment again with other bytes");
        }
        bytes.remove_prefix(n);
        at += n;
    }
    if (bytes.empty()) {
        return;
    }
    // A placed segment always has a length, so the 0 fallback is never used for it.
    if (at + bytes.size() > segment.length.value_or(0)) {
        throw TransferError("The server sent more of the segment than it announced");
    }
    // Example: restAt 5000, a head of 300 bytes and at 1000 give offset 5000 + 700 = 5700.
    const uint64_t offset = segment.restAt + (at - head.size());
    Scan(segment, at, bytes);
    // Bytes are scanned under the lock but written to the target after it is released, so
    // connections write their parts at the same time.
    lock.unlock();
    WriteToTarget(bytes, offset);
}

void SegmentPlacement::Ended(size_t index, uint64_t have, bool whole, std::FILE* file, WriteLimit disk) {
    std::unique_lock lock(mutex_);
    Segment& segment = segments_.at(index);
    // A segment is settled as ended only when every byte the transfer brought is held, with none
    // further on.
    if (segment.fate == Fate::Open && segment.held.size() == have) {
        Settle(lock, index, true, whole, file, disk);
    }
}

void SegmentPlacement::Settle(std::unique_lock<std::mutex>& lock, size_t index, bool ended, bool whole, std::FILE* file,
                              WriteLimit disk) {
    Segment& segment = segments_[index];
    FlvHead head = ReadFlvHead(segment.held, whole, kHeadLimit);
    // Until held reaches the code's minimum of 9 bytes and the head still needs more, this returns
    // at once, without waiting on earlier segments.
    if (!ended && head.state == FlvHead::State::NeedMore && segment.held.size() < 9) {
        return;
    }
    // The place follows from every earlier segment's.
    WaitFor(lock, [&] { return index == 0 || segments_[index - 1].fate != Fate::Open; });
    // Another thread may have settled this segment during the wait.
    if (segment.fate != Fate::Open) {
        return;
    }
    const bool placeable = inFileFrom_ > index && segment.length.has_value();
    if (placeable && !ended && head.state == FlvHead::State::NeedMore) {
        return;
    }
    segment.notFlv = head.state == FlvHead::State::NotFlv;
    uint64_t start = 0;
    // start stays 0 when the segment is not placeable, its head is not Ready, its head exceeds its
    // length, or JoinedFileStart gives 0. In each of these cases the segment goes to its file.
    if (placeable && head.state == FlvHead::State::Ready && head.length <= *segment.length) {
        start = index == 0 ? JoinedFileStart(std::string_view(segment.held).substr(0, head.length))
                           : segments_[index - 1].restEnd;
    }
    if (start == 0) {
        segment.fate = Fate::InFile;
        inFileFrom_ = std::min(inFileFrom_, index);
        // The held bytes are taken out before unlocking, so they are written without the lock.
        const std::string held = std::move(segment.held);
        segment.held.clear();
        changed_.notify_all();
        lock.unlock();
        WriteToFile(index, held, file, disk);
        return;
    }
    // Example: start 1000, 200 kept head bytes, a length of 50000 and a head of 300 give restAt
    // 1200 and restEnd 50900, where the next segment starts.
    segment.restAt = start + KeptHeadBytes(head, setUps_);
    segment.restEnd = segment.restAt + (*segment.length - head.length);
    segment.headMedia = head.media;
    // Bytes gathered past the head are already rest: they are written at restAt, and held keeps
    // only the head.
    const std::string rest = segment.held.substr(static_cast<size_t>(head.length));
    segment.held.resize(static_cast<size_t>(head.length));
    segment.fate = Fate::Placed;
    StartScan(segment);
    Scan(segment, head.length, rest);
    const uint64_t offset = segment.restAt;
    changed_.notify_all();
    lock.unlock();
    if (!rest.empty()) {
        WriteToTarget(rest, offset);
    }
}

void SegmentPlacement::WriteToFile(size_t index, std::string_view bytes, std::FILE* file, WriteLimit disk) const {
    // The caller has already placed `file` where these bytes go.
    if (!bytes.empty() && WriteFileBytes(bytes.data(), bytes.size(), file, disk) != bytes.size()) {
        throw FileError::FromErrno(paths_[index]);
    }
}

void SegmentPlacement::WriteToTarget(std::string_view bytes, uint64_t offset) const {
    if (!WriteBytesAt(fd_, bytes, offset, limit_)) {
        throw FileError::FromErrno(targetPath_);
    }
}

void SegmentPlacement::Stop() {
    std::lock_guard lock(mutex_);
    // Waiters see stopped_ in WaitFor and throw TransferCancelled.
    stopped_ = true;
    changed_.notify_all();
}

bool SegmentPlacement::WaitAllDecided(const std::atomic<bool>& stop) {
    std::unique_lock lock(mutex_);
    while (!std::all_of(segments_.begin(), segments_.end(),
                        [](const Segment& segment) { return segment.fate != Fate::Open; })) {
        if (stop) {
            return false;
        }
        changed_.wait_for(lock, kWaitStep);
    }
    return true;
}

bool SegmentPlacement::Decided(size_t index) const {
    std::lock_guard lock(mutex_);
    return segments_.at(index).fate != Fate::Open;
}

bool SegmentPlacement::Placed(size_t index) const {
    std::lock_guard lock(mutex_);
    return segments_.at(index).fate == Fate::Placed;
}

bool SegmentPlacement::AnyNotFlv() const {
    std::lock_guard lock(mutex_);
    return std::any_of(segments_.begin(), segments_.end(), [](const Segment& segment) { return segment.notFlv; });
}

SegmentPlacement::Slot SegmentPlacement::SlotOf(size_t index) const {
    std::lock_guard lock(mutex_);
    const Segment& segment = segments_.at(index);
    // restLength is the placed rest's span in the joined file.
    return {segment.held, segment.headMedia, segment.restAt, segment.restEnd - segment.restAt};
}

std::vector<TagLook> SegmentPlacement::TakeLooks(size_t index) {
    std::lock_guard lock(mutex_);
    return std::move(segments_.at(index).looks);
}

void SegmentPlacement::MoveForward(size_t index, uint64_t by, const std::atomic<bool>* stop) {
    uint64_t from = 0;
    uint64_t end = 0;
    {
        std::lock_guard lock(mutex_);
        // The moved range runs from this segment's rest to the furthest restEnd of any later
        // placed segment.
        from = segments_.at(index).restAt;
        for (size_t i = index; i < segments_.size(); ++i) {
            if (segments_[i].fate == Fate::Placed) {
                end = std::max(end, segments_[i].restEnd);
            }
        }
    }
    if (!MoveBytesForward(fd_, from, end, by, limit_, stop)) {
        // When a raised stop ended the move, the offsets stay as they were and no error is raised.
        if (stop != nullptr && *stop) {
            return;
        }
        throw FileError::FromErrno(targetPath_);
    }
    std::lock_guard lock(mutex_);
    // Offsets change only after the bytes have moved, so SlotOf always gives where the bytes are.
    for (size_t i = index; i < segments_.size(); ++i) {
        if (segments_[i].fate == Fate::Placed) {
            segments_[i].restAt += by;
            segments_[i].restEnd += by;
        }
    }
}

bool SegmentPlacement::WriteToFiles(const std::atomic<bool>& stop) {
    // The lock is held for the whole copy, so no segment can be placed or moved during it.
    std::lock_guard lock(mutex_);
    std::vector<char> block(kCopyBlock);
    for (size_t i = 0; i < segments_.size(); ++i) {
        Segment& segment = segments_[i];
        if (segment.fate != Fate::Placed) {
            continue;
        }
        const UniqueFile file = CreateWorkFile(paths_[i], "wbe");
        if (!file) {
            throw FileError::FromErrno(paths_[i]);
        }
        WriteToFile(i, segment.held, file.get(), limit_);
        // The head came from memory; the rest is read back from the joined file. A stop here
        // returns false and leaves the current segment placed.
        for (uint64_t at = segment.restAt; at < segment.restEnd;) {
            if (stop) {
                return false;
            }
            const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), segment.restEnd - at));
            if (ReadBytesAt(fd_, block.data(), n, at) != static_cast<int64_t>(n)) {
                throw FileError::FromErrno(targetPath_);
            }
            WriteToFile(i, std::string_view(block.data(), n), file.get(), limit_);
            at += n;
        }
        if (std::fflush(file.get()) != 0) {
            throw FileError::FromErrno(paths_[i]);
        }
        segment.fate = Fate::InFile;
        segment.held.clear();
    }
    // inFileFrom_ at 0 keeps every segment from being placed afterwards.
    inFileFrom_ = 0;
    return true;
}

}  // namespace quorbel
