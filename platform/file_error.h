// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file that cannot be written in the middle of a step (a segment file, the joined video, a script): raised to the
// task runner, which fails the task with this message.
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quorbel {

class FileError : public std::runtime_error {
  public:
    // "cannot write PATH: REASON"
    FileError(const std::string& path, const std::string& reason)
        : std::runtime_error("cannot write " + path + ": " + reason), path_(path) {}

    // The reason is the C library's text for the error number (errno by default).
    static FileError FromErrno(const std::string& path, int error = errno) {
        return FileError(path, std::strerror(error));
    }

    // The failure an Outcome carried up from the layer that caught it, raised again with its text as it was.
    static FileError FromMessage(const std::string& message) { return FileError(message, Carried{}); }

    // The file; empty for a failure raised again from its message.
    const std::string& Path() const { return path_; }

  private:
    struct Carried {};
    FileError(const std::string& message, Carried) : std::runtime_error(message) {}

    std::string path_;
};

}  // namespace quorbel
