// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/ssa_output.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "convert/conversion_threads.h"
#include "platform/cancel_flag.h"

namespace quorbel {
namespace {

// Both buffer_ and handed_ hold this many char16_t units.
constexpr size_t kBlockUnits = 1 << 19;  // 1 MiB

}  // namespace

SsaOutput::~SsaOutput() {
    Close();
}

bool SsaOutput::Open(const std::string& path) {
    // Closing first flushes and commits any file still open before the state is reset.
    Close();
    failed_ = false;
    error_.clear();
    used_ = 0;
    file_ = refuseLinks_ ? OutputFile::Create(path, Creation::kReplace, limit_)
                         : OutputFile::CreateNamedByUser(path, limit_);
    if (!file_) {
        // errno is saved before lstat can overwrite it.
        const int error = errno;
        failed_ = true;
        struct stat name {};
        // A link at the name is refused (the open does not follow it): say so rather than "too many levels".
        error_ = refuseLinks_ && error == ELOOP && ::lstat(path.c_str(), &name) == 0 && S_ISLNK(name.st_mode)
                     ? kLinkRefused
                     : std::strerror(error);
        return false;
    }
    // The blocks are large and gathered here already.
    std::setvbuf(file_.Stream(), nullptr, _IONBF, 0);
    // Write and Reserve work within this size: a full buffer is flushed before more is copied.
    buffer_.resize(kBlockUnits);
    StartWriter();
    return true;
}

void SsaOutput::StartWriter() {
    // Without conversion threads no writer exists, and Flush writes each block on the calling
    // thread.
    if (!ConversionThreadsOn()) {
        return;
    }
    try {
        // handed_ is sized before the thread starts, so the swap in Flush always exchanges two
        // blocks of equal size.
        handed_.resize(kBlockUnits);
        writer_ = std::thread([this] {
            BlockSignals();
            try {
                WriterLoop();
            } catch (...) {
                // Only a broken lock gets here; the waiting side must still wake and fail.
                try {
                    const std::lock_guard lock(mutex_);
                    pending_ = false;
                    writerErrno_ = EIO;
                    changed_.notify_all();
                } catch (...) {
                }
            }
        });
    } catch (const std::exception&) {
        // No thread or no room for a second block: this thread writes.
        std::vector<char16_t>().swap(handed_);
    }
}

void SsaOutput::WriterLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Returns only when stopping with no block pending, so a block handed over before
        // StopWriter is still written.
        changed_.wait(lock, [this] { return pending_ || stopping_; });
        if (!pending_) {
            return;
        }
        // The block is the writer's alone until pending_ is cleared.
        const char* data = reinterpret_cast<const char*>(handed_.data());
        const size_t size = handedUnits_ * sizeof(char16_t);
        // The write runs unlocked so that the other thread can keep filling buffer_. It touches
        // handed_ only through the swap in Flush, which waits for pending_ to clear first.
        lock.unlock();
        const bool ok = file_.Write(data, size);
        const int error = ok ? 0 : errno;
        lock.lock();
        pending_ = false;
        // Only the first failure is kept.
        if (!ok && writerErrno_ == 0) {
            writerErrno_ = error != 0 ? error : EIO;
        }
        changed_.notify_all();
    }
}

bool SsaOutput::WaitForWriter() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !pending_; });
        // The writer's error becomes this object's failure on the calling thread, where Failed and
        // Error read it.
        if (writerErrno_ != 0 && !failed_) {
            failed_ = true;
            error_ = std::strerror(writerErrno_);
        }
    }
    return !failed_;
}

void SsaOutput::StopWriter() {
    if (!writer_.joinable()) {
        return;
    }
    {
        // stopping_ is set under the lock so that the waiting writer cannot miss it between its
        // check and its wait.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    writer_.join();
    // Takes over any failure of the last block, then resets the state so that a later Open can
    // start a new writer.
    WaitForWriter();
    stopping_ = false;
    writerErrno_ = 0;
    std::vector<char16_t>().swap(handed_);
}

void SsaOutput::Discard() {
    // The writer is stopped before the file is discarded, so it cannot still be writing into it.
    StopWriter();
    file_.Discard();
    std::vector<char16_t>().swap(buffer_);
    used_ = 0;
    failed_ = true;
    error_ = kConversionCancelled;
}

bool SsaOutput::Write(std::u16string_view units) {
    if (failed_ || !file_) {
        return false;
    }
    // Copies in pieces, flushing each time the buffer is full, so text longer than a block is
    // written too.
    while (!units.empty()) {
        if (used_ == buffer_.size() && !Flush()) {
            return false;
        }
        const size_t n = std::min(units.size(), buffer_.size() - used_);
        std::copy_n(units.data(), n, buffer_.data() + used_);
        used_ += n;
        units.remove_prefix(n);
    }
    return true;
}

char16_t* SsaOutput::Reserve(size_t units) {
    // A room larger than a block can never fit; the caller then builds the text in a string and
    // calls Write.
    if (failed_ || !file_ || units > buffer_.size()) {
        return nullptr;
    }
    // A flush leaves used_ at 0 and a block of full size in buffer_, so any room up to a block
    // fits after it.
    if (buffer_.size() - used_ < units && !Flush()) {
        return nullptr;
    }
    return buffer_.data() + used_;
}

bool SsaOutput::Flush() {
    if (failed_ || !file_) {
        return false;
    }
    static_assert(std::endian::native == std::endian::little, "the script is UTF-16LE; add a byte swap here");
    if (writer_.joinable()) {
        if (!WaitForWriter()) {
            // Queued units are dropped once the writer has failed.
            used_ = 0;
            return false;
        }
        if (used_ != 0) {
            {
                std::lock_guard lock(mutex_);
                // The filled block goes to the writer and its written block comes back empty.
                buffer_.swap(handed_);
                handedUnits_ = used_;
                pending_ = true;
            }
            changed_.notify_all();
            used_ = 0;
        }
        return true;
    }
    const bool ok = WriteOut(reinterpret_cast<const char*>(buffer_.data()), used_ * sizeof(char16_t));
    used_ = 0;
    return ok;
}

bool SsaOutput::WriteOut(const char* data, size_t size) {
    if (!file_.Write(data, size)) {
        failed_ = true;
        error_ = std::strerror(errno);
        return false;
    }
    return true;
}

bool SsaOutput::Close() {
    if (!file_) {
        return !failed_;
    }
    // The last block is handed over before StopWriter, which waits for it to be written.
    Flush();
    StopWriter();
    // A script that a full disk cut off stays as far as it was written; only a cancel takes it away.
    if (!file_.Commit() && !failed_) {
        failed_ = true;
        error_ = std::strerror(errno);
    }
    std::vector<char16_t>().swap(buffer_);
    return !failed_;
}

}  // namespace quorbel
