// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/video_remux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "components/av_library.h"
#include "platform/partial_files.h"
#include "platform/unique_file_name.h"

namespace quorbel {
namespace {

// Returns an empty string on success and the reason otherwise. Keep is reached only after the
// rename, so every early return leaves the temporary file unkept.
std::string Remux(const RemuxRequest& request) {
    std::string error;
    const AvLibrary* av = LoadAvLibrary(error);
    if (av == nullptr) {
        return error;
    }
    UnfinishedFile temporary(request.target + ".part", request.unfinishedRecords);
    if (!temporary.Fd()) {
        // errno is read here, straight after the failed create, before any other call can change
        // it.
        return "cannot create " + temporary.Path() + ": " + std::strerror(errno);
    }
    // The writer opens the file just made through its descriptor, so a name changed meanwhile redirects nothing.
    const std::string written = "/proc/self/fd/" + std::to_string(temporary.Fd().Get());
    // The writer gets both names: it writes through the descriptor path, and the temporary file's
    // own name serves its messages and checks.
    if (error = av->remuxInto(request, written, temporary.Path()); !error.empty()) {
        return error;
    }
    // Whatever took the target's name meanwhile stays.
    if (!RenameWithoutReplacing(temporary.Path(), request.target)) {
        return "cannot rename " + temporary.Path() + " to " + request.target + ": " + std::strerror(errno);
    }
    temporary.Keep();
    return {};
}

}  // namespace

Outcome RemuxVideo(const RemuxRequest& request) {
    struct stat existing;
    // lstat does not follow a symlink, so a dangling link at the target counts as existing. This
    // exit comes before any temporary file is made.
    if (::lstat(request.target.c_str(), &existing) == 0) {
        return {OutcomeKind::AlreadyExists, request.target + " already exists"};
    }
    std::string error;
    try {
        error = Remux(request);
    } catch (const std::exception& thrown) {
        error = thrown.what();
    } catch (...) {
        error = "unknown error";
    }
    if (error.empty()) {
        return {};
    }
    // A failure counts as Cancelled only when a stop callback is set and reports true; the error
    // text is kept either way.
    const bool stopped = request.stopRequested && request.stopRequested();
    return {stopped ? OutcomeKind::Cancelled : OutcomeKind::Failed, error};
}

const char* RemuxExtension(RemuxContainer container) {
    // Every container other than Mp4 gives "mkv".
    return container == RemuxContainer::Mp4 ? "mp4" : "mkv";
}

}  // namespace quorbel
