// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/av_module.h"
#include "components/av_owners.h"

namespace quorbel::av {
namespace {

bool Usable(AVRational rate) {
    return rate.num > 0 && rate.den > 0;
}

// Frame count over frame rate, in milliseconds: 250 frames at 25/1 give 250 * 1000 / 25 = 10000.
double FromFrames(const AVStream& stream) {
    if (stream.nb_frames <= 0) {
        return 0.0;
    }
    // The average rate is the true one for a variable frame rate; the base rate stands in when it is unknown.
    const AVRational rate = Usable(stream.avg_frame_rate) ? stream.avg_frame_rate : stream.r_frame_rate;
    if (!Usable(rate)) {
        return 0.0;
    }
    return static_cast<double>(stream.nb_frames) * 1000.0 / av_q2d(rate);
}

double FromStreamDuration(const AVStream& stream) {
    // The stream duration is in time_base units: 900000 at 1/90000 is 10 s, which is 10000 ms.
    if (stream.duration == AV_NOPTS_VALUE || stream.duration <= 0 || !Usable(stream.time_base)) {
        return 0.0;
    }
    return static_cast<double>(stream.duration) * av_q2d(stream.time_base) * 1000.0;
}

double FromContainer(const AVFormatContext& context) {
    if (context.duration == AV_NOPTS_VALUE || context.duration <= 0) {
        return 0.0;
    }
    // The container duration is in AV_TIME_BASE units (microseconds): 10000000 gives 10000 ms.
    return static_cast<double>(context.duration) * 1000.0 / AV_TIME_BASE;
}

// This is the last resort. It reads every remaining packet and adds up the durations of the chosen
// stream only, which costs a pass through the file.
double FromPackets(AVFormatContext& context, int streamIndex) {
    const AVStream& stream = *context.streams[streamIndex];
    if (!Usable(stream.time_base)) {
        return 0.0;
    }
    PacketOwner packet(av_packet_alloc());
    if (!packet) {
        return 0.0;
    }
    int64_t total = 0;
    while (av_read_frame(&context, packet.get()) >= 0) {
        if (packet->stream_index == streamIndex && packet->duration > 0) {
            total += packet->duration;
        }
        av_packet_unref(packet.get());
    }
    return static_cast<double>(total) * av_q2d(stream.time_base) * 1000.0;
}

}  // namespace

VideoLength MeasureVideoLength(const std::string& path) {
    VideoLength length;
    AVFormatContext* opened = nullptr;
    if (const int error = avformat_open_input(&opened, path.c_str(), nullptr, nullptr); error < 0) {
        length.error = "av_open_input_file " + AvErrorText(error);
        return length;
    }
    InputOwner context(opened);
    if (const int error = avformat_find_stream_info(context.get(), nullptr); error < 0) {
        length.error = "av_find_stream_info " + AvErrorText(error);
        return length;
    }
    // measured becomes true once the streams are read, even if every estimate below stays 0.
    length.measured = true;
    if (context->nb_streams == 0) {
        return length;
    }
    // An audio stream stands in when there is no video stream.
    int index = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        index = av_find_best_stream(context.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    }
    // Estimates run from cheapest to costliest: frames, stream duration, container duration, then
    // reading the packets. Each is tried only while the length is still 0 or less.
    if (index >= 0) {
        length.milliseconds = FromFrames(*context->streams[index]);
        if (length.milliseconds <= 0.0) {
            length.milliseconds = FromStreamDuration(*context->streams[index]);
        }
    }
    if (length.milliseconds <= 0.0) {
        length.milliseconds = FromContainer(*context);
    }
    if (length.milliseconds <= 0.0 && index >= 0) {
        length.milliseconds = FromPackets(*context, index);
    }
    return length;
}

}  // namespace quorbel::av
