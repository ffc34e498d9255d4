// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The subtitle file: UTF-16LE code units gathered in large blocks, so a conversion costs few system calls; the
// bytes on disk are those of writing every line at once. Where a second core is free, a thread of the output's own
// writes one block while the next is filled.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/output_file.h"
#include "platform/write_limit.h"

namespace quorbel {

// The failure text of a conversion that the thread's cancel flag stopped.
inline constexpr const char* kConversionCancelled = "cancelled";
// The failure text of an output refused because a symlink has its name.
inline constexpr const char* kLinkRefused = "it is a link";

class SsaOutput {
  public:
    SsaOutput() = default;
    ~SsaOutput();
    SsaOutput(const SsaOutput&) = delete;
    SsaOutput& operator=(const SsaOutput&) = delete;

    // Creates or empties the file. False (errno text in Error, kLinkRefused for a link refused) when it cannot be
    // created; nothing is written then.
    bool Open(const std::string& path);
    // Queues the units; false once any write has failed (later writes are dropped).
    bool Write(std::u16string_view units);
    // Room for up to `units` units to be filled in place and then handed to Commit; nullptr when the room is
    // larger than a block or a write has failed.
    char16_t* Reserve(size_t units);
    void Commit(const char16_t* end) { used_ = static_cast<size_t>(end - buffer_.data()); }
    // Writes out what is queued; false when a write failed.
    bool Flush();
    // Flushes and closes; false when a write or the close failed. Safe to call when not open.
    bool Close();
    // Closes without writing what is queued and removes the file, which holds only part of a script. Records
    // kConversionCancelled as the error.
    void Discard();

    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }

    // Every write beyond this many bytes in total fails as on a full disk (the tests' seam).
    void FailWritesAfter(uint64_t bytes) { limit_ = WriteLimit{bytes}; }
    void SetWriteLimit(WriteLimit limit) { limit_ = limit; }
    // Open then refuses a symlink at the name, so that a link planted in a save folder sends the script nowhere.
    void RefuseLinks(bool refuse) { refuseLinks_ = refuse; }

  private:
    bool WriteOut(const char* data, size_t size);
    void StartWriter();
    // Waits until the writer has written what it was handed, taking over its failure; false once anything failed.
    bool WaitForWriter();
    void StopWriter();
    void WriterLoop();

    OutputFile file_;
    bool failed_ = false;
    std::string error_;
    std::vector<char16_t> buffer_;
    size_t used_ = 0;  // units

    // The block the writer thread writes, and what it found; shared under mutex_.
    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<char16_t> handed_;
    size_t handedUnits_ = 0;
    bool pending_ = false;
    bool stopping_ = false;
    int writerErrno_ = 0;  // the first failed write's error
    WriteLimit limit_;
    bool refuseLinks_ = false;
};

}  // namespace quorbel
