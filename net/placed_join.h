// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Over several connections, each FLV segment's bytes go straight to the place they take in the joined file, so that
// the video is written once: the joined file is the segments' tags in order, tag headers keep their size, and only a
// segment's head (its file header and the leading tags the join may leave out, a few KB) is joined differently. The
// head is kept in memory; the rest lands after the joined file's start and every earlier segment's kept bytes,
// which their lengths and heads tell before their bodies arrive. A segment that is not FLV, has no announced length
// or a head that does not check out goes to its own file, and so does every later one.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/flv_in_place.h"
#include "platform/write_limit.h"

namespace quorbel {

class SegmentPlacement {
  public:
    // The joined file is open as targetFd; the segments' own files are `paths`.
    SegmentPlacement(int targetFd, std::string targetPath, std::vector<std::string> paths, WriteLimit limit);

    // The fetching side, any thread.

    // The segment is whole in its file already (it came from the cache): it is joined from there.
    void KeepInFile(size_t index);
    // An answer from the segment's first byte announces its length (none: unknown). TransferError when the segment's
    // bytes are placed for another length.
    void Opened(size_t index, std::optional<uint64_t> length);
    // The segment's file was emptied: its bytes come again from the first.
    void StartedOver(size_t index);
    // Bytes [at, at + size) of the segment arrived; `file` is its own file, at `at`, written when the segment is
    // joined from there. Waits while the segment's place depends on the first bytes of an earlier segment still to
    // come. FileError when a file refuses the bytes, TransferCancelled when the transfer is cancelled, TransferError
    // when a fetch from the first byte again brings other bytes than those placed.
    void Put(size_t index, uint64_t at, std::string_view bytes, std::FILE* file, WriteLimit disk);
    // The segment's transfer from its first byte ended after `have` bytes, all of the segment when `whole`.
    void Ended(size_t index, uint64_t have, bool whole, std::FILE* file, WriteLimit disk);
    // Ends every wait of a transfer (TransferCancelled).
    void Stop();

    // The join's side.

    // Waits until every segment is placed or in its file; false once stop is raised.
    bool WaitAllDecided(const std::atomic<bool>& stop);
    bool Decided(size_t index) const;
    bool Placed(size_t index) const;
    // A segment does not start as FLV: the re-encoding then needs every segment's file.
    bool AnyNotFlv() const;

    struct Slot {
        std::string head;
        bool headMedia = false;
        uint64_t restAt = 0;
        uint64_t restLength = 0;
    };
    Slot SlotOf(size_t index) const;
    // The looks of the rest's first tags, seen as the bytes arrived in order (the join reads the others).
    std::vector<TagLook> TakeLooks(size_t index);
    // Moves the placed rest of the segment and of every later one `by` bytes towards the end of the file, once all
    // of them are whole. FileError when the file refuses; nothing moves further once stop is raised.
    void MoveForward(size_t index, uint64_t by, const std::atomic<bool>* stop);
    // Writes every placed segment (whole, none of it joined yet) into its own file, where it is joined from then on.
    // FileError when a file refuses; false when stop was raised first.
    bool WriteToFiles(const std::atomic<bool>& stop);

  private:
    enum class Fate { Open, Placed, InFile };
    struct Segment {
        Fate fate = Fate::Open;
        std::optional<uint64_t> length;
        std::string held;  // the first bytes while the fate is open; the head once placed
        bool notFlv = false;
        bool headMedia = false;
        uint64_t restAt = 0;
        uint64_t restEnd = 0;
        // The tags of the rest as its bytes pass in order, so that the join need not read them back.
        std::vector<TagLook> looks;
        std::string look;      // the look being gathered, from the field before nextTag
        uint64_t nextTag = 0;  // in the segment's bytes
        uint64_t seen = 0;     // bytes of the segment seen in order
        bool scanning = false;
    };

    // Waits, the lock held, until the predicate holds; TransferCancelled when stopped or cancelled.
    template <typename Ready>
    void WaitFor(std::unique_lock<std::mutex>& lock, Ready ready);
    // Decides the fate of the open segment from its held bytes; `ended`: they are all the transfer brought. Then
    // writes what it held where it goes, the lock released.
    void Settle(std::unique_lock<std::mutex>& lock, size_t index, bool ended, bool whole, std::FILE* file,
                WriteLimit disk);
    void WriteToFile(size_t index, std::string_view bytes, std::FILE* file, WriteLimit disk) const;
    // Starts over the looks of a placed segment, whose rest comes from its first byte.
    static void StartScan(Segment& segment);
    // Bytes of the rest at `at`, the lock held: the looks of the tags they hold.
    static void Scan(Segment& segment, uint64_t at, std::string_view bytes);
    void WriteToTarget(std::string_view bytes, uint64_t offset) const;

    const int fd_;
    const std::string targetPath_;
    const std::vector<std::string> paths_;
    const WriteLimit limit_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Segment> segments_;
    FlvSetUps setUps_;  // as the heads placed so far leave them
    size_t inFileFrom_;
    bool stopped_ = false;
};

}  // namespace quorbel
