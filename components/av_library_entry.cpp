// SPDX-License-Identifier: GPL-3.0-or-later
// The module's table: the only symbol it exports.
#include "components/av_library.h"
#include "components/av_module.h"
#include "components/av_owners.h"

namespace quorbel::av {
namespace {

std::string Licence() {
    return avformat_license();
}

bool FrameSize(const std::string& path, int& width, int& height) {
    // InputOwner takes the context only after avformat_open_input succeeds, and then closes it on
    // every later return.
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) != 0) {
        return false;
    }
    const InputOwner input(opened);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        return false;
    }
    // Width and height come from the best video stream's codec parameters. A file without video
    // returns false and leaves both untouched.
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) {
        return false;
    }
    width = input->streams[stream]->codecpar->width;
    height = input->streams[stream]->codecpar->height;
    return true;
}

// The field order must follow AvLibrary: size, measureLength, remuxInto, licence, frameSize. The
// size lets LoadAvLibrary refuse another build's table.
constexpr AvLibrary kLibrary{sizeof(AvLibrary), &MeasureVideoLength, &RemuxInto, &Licence, &FrameSize};

}  // namespace
}  // namespace quorbel::av

extern "C" __attribute__((visibility("default"))) const void* QuorbelAvLibrary() {
    return &quorbel::av::kLibrary;
}
