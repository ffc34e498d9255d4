#pragma once
// The files a piece of unfinished work has written so far (the running task's comment file, video and segments), so
// that cancelling it or leaving the program removes them instead of leaving parts that a later run would take for
// whole files or step around with new names.
#include <mutex>
#include <string>
#include <vector>

namespace quorbel {

class PartialFiles {
  public:
    void Add(const std::string& path);
    // Forgets every file: the work ended and keeps them.
    void Clear();
    // Removes every file still there and forgets them.
    void RemoveAll();
    std::vector<std::string> Paths() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
};

}  // namespace quorbel
