// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
#include <libavutil/parseutils.h>
}

#include "components/av_module.h"
#include "components/av_owners.h"

namespace quorbel::av {
namespace {

struct OutputCloser {
    void operator()(AVFormatContext* context) const {
        if (context->pb != nullptr && (context->oformat->flags & AVFMT_NOFILE) == 0) {
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
};
using OutputOwner = std::unique_ptr<AVFormatContext, OutputCloser>;

// A copy whose length differs from the source's by more than this was cut short (or padded) on the way.
constexpr double kLengthToleranceSeconds = 1.0;
constexpr double kLengthToleranceShare = 0.02;

std::string Failure(const std::string& what, int code) {
    return what + ": " + AvErrorText(code);
}

bool Copied(const AVStream& stream) {
    const AVMediaType type = stream.codecpar->codec_type;
    return (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) &&
           (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

// The output's wait for the disk is interrupted when a stop is asked for.
int InterruptRequested(void* opaque) {
    const auto* stop = static_cast<const std::function<bool()>*>(opaque);
    return *stop && (*stop)() ? 1 : 0;
}

std::string OpenInput(InputOwner& owner, const std::string& path, const AVInputFormat* format) {
    AVFormatContext* opened = nullptr;
    if (const int error = avformat_open_input(&opened, path.c_str(), format, nullptr); error < 0) {
        return Failure("cannot open " + path, error);
    }
    owner.reset(opened);
    if (const int error = avformat_find_stream_info(owner.get(), nullptr); error < 0) {
        return Failure("cannot read the streams of " + path, error);
    }
    return {};
}

// The subtitle events in their order of time, in the subtitle stream's time base.
struct SubtitleTrack {
    InputOwner input;
    std::deque<PacketOwner> packets;
};

std::string ReadSubtitles(const std::string& path, SubtitleTrack& track) {
    // The script reader understands SSA as well as ASS and takes UTF-16 by its byte-order mark.
    if (std::string error = OpenInput(track.input, path, av_find_input_format("ass")); !error.empty()) {
        return error;
    }
    if (track.input->nb_streams != 1 || track.input->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) {
        return path + " holds no subtitle script";
    }
    for (;;) {
        PacketOwner packet(av_packet_alloc());
        if (!packet) {
            return "out of memory";
        }
        const int read = av_read_frame(track.input.get(), packet.get());
        if (read == AVERROR_EOF) {
            return {};
        }
        if (read < 0) {
            return Failure("cannot read " + path, read);
        }
        track.packets.push_back(std::move(packet));
    }
}

// Seconds from the start of the stream to the time stamp; for comparing packets of different time bases.
double Seconds(int64_t timestamp, AVRational base) {
    return timestamp == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(timestamp) * av_q2d(base);
}

// The MP4 index has a line for every run of one stream's packets that lie together in the file. Packets in strict
// time order alternate between sound and picture, a run or two per frame; half a second of each stream written
// together keeps the index small, and a player reading the file in order still finds the two close together.
constexpr double kMp4ChunkSeconds = 0.5;

struct Copy {
    AVFormatContext* output = nullptr;
    std::vector<int> streamMap;       // source stream index → output stream index, -1 for streams left out
    std::vector<int64_t> nextSample;  // per output stream: where the next audio frame starts on the sample clock
    bool inChunks = false;            // MP4: packets are gathered and written a chunk at a time
    std::vector<PacketOwner> chunk;   // the packets of the chunk being gathered, in reading order
    int64_t chunkIndex = 0;           // which kMp4ChunkSeconds the gathered packets start in
    int subtitleStream = -1;
    double sourceSeconds = 0.0;  // the end of the last packet of the source
    // No subtitle event outlasts the video: a comment that stays "forever" would stretch the file to its end.
    double subtitleEnd = HUGE_VAL;
};

// Every segment of a joined video begins with its own decoder set-up, which the reader hands on as new extradata. The
// set-up the output already holds is dropped: the Matroska writer rewrites its track header for each one and
// damages the file. A set-up that differs cannot be carried by a stream copy into one track.
std::string DropRepeatedSetUp(AVPacket& packet, const AVCodecParameters& stream, double seconds) {
    for (int i = 0; i < packet.side_data_elems;) {
        AVPacketSideData& side = packet.side_data[i];
        if (side.type != AV_PKT_DATA_NEW_EXTRADATA) {
            ++i;
            continue;
        }
        if (side.size != static_cast<size_t>(stream.extradata_size) ||
            (side.size > 0 && std::memcmp(side.data, stream.extradata, side.size) != 0)) {
            char text[160];
            std::snprintf(text, sizeof text, "the %s stream changes its coding parameters at %.3f s",
                          avcodec_get_name(stream.codec_id), seconds);
            return text;
        }
        av_freep(&side.data);
        std::copy(packet.side_data + i + 1, packet.side_data + packet.side_data_elems, packet.side_data + i);
        --packet.side_data_elems;
    }
    return {};
}

// An audio frame lasts a whole number of samples, but the source's clock (the FLV's milliseconds) rounds each start.
// Carried over as they are, the starts wobble by a sample and the MP4 index lists frame lengths one by one; taken
// on the sample clock wherever the source's rounded start allows, the frames run evenly and start where they did.
void RescaleTimes(Copy& copy, AVPacket& packet, AVRational from, AVStream& stream) {
    AVCodecParameters& codec = *stream.codecpar;
    if (codec.codec_type == AVMEDIA_TYPE_AUDIO && codec.sample_rate > 0 && packet.dts != AV_NOPTS_VALUE) {
        int samples = av_get_audio_frame_duration2(&codec, packet.size);
        if (samples <= 0) {
            samples = codec.frame_size;
        }
        if (samples > 0) {
            const AVRational sampleClock{1, codec.sample_rate};
            const int64_t delay = packet.pts == AV_NOPTS_VALUE ? 0 : packet.pts - packet.dts;
            packet.dts = av_rescale_delta(from, packet.dts, sampleClock, samples, &copy.nextSample[stream.index],
                                          stream.time_base);
            packet.pts = packet.dts + av_rescale_q(delay, from, stream.time_base);
            packet.duration = av_rescale_q(samples, sampleClock, stream.time_base);
            return;
        }
    }
    av_packet_rescale_ts(&packet, from, stream.time_base);
}

// Writes the gathered chunk one stream after the other, each stream's packets in their order.
std::string WriteChunk(Copy& copy) {
    for (unsigned stream = 0; stream < copy.output->nb_streams; ++stream) {
        for (const PacketOwner& packet : copy.chunk) {
            if (packet->stream_index != static_cast<int>(stream)) {
                continue;
            }
            if (const int error = av_write_frame(copy.output, packet.get()); error < 0) {
                return Failure("cannot write the video", error);
            }
        }
    }
    copy.chunk.clear();
    return {};
}

std::string WritePacket(Copy& copy, AVPacket& packet, AVRational from, int outputIndex) {
    AVStream& stream = *copy.output->streams[outputIndex];
    RescaleTimes(copy, packet, from, stream);
    packet.stream_index = outputIndex;
    packet.pos = -1;
    if (copy.inChunks) {
        if (packet.dts != AV_NOPTS_VALUE) {
            const auto index =
                static_cast<int64_t>(std::floor(Seconds(packet.dts, stream.time_base) / kMp4ChunkSeconds));
            if (index != copy.chunkIndex && !copy.chunk.empty()) {
                if (std::string error = WriteChunk(copy); !error.empty()) {
                    return error;
                }
            }
            copy.chunkIndex = index;
        }
        PacketOwner kept(av_packet_alloc());
        if (!kept) {
            return "out of memory";
        }
        av_packet_move_ref(kept.get(), &packet);
        copy.chunk.push_back(std::move(kept));
        return {};
    }
    if (const int error = av_interleaved_write_frame(copy.output, &packet); error < 0) {
        return Failure("cannot write the video", error);
    }
    return {};
}

// Subtitle events go in before the first video packet that lies after them, so the output stays in time order.
std::string WriteSubtitlesUpTo(Copy& copy, SubtitleTrack& track, double seconds) {
    if (copy.subtitleStream < 0) {
        return {};
    }
    const AVRational base = track.input->streams[0]->time_base;
    while (!track.packets.empty() && Seconds(track.packets.front()->pts, base) <= seconds) {
        PacketOwner packet = std::move(track.packets.front());
        track.packets.pop_front();
        const double start = Seconds(packet->pts, base);
        if (start >= copy.subtitleEnd) {
            continue;
        }
        if (packet->duration > 0 && start + Seconds(packet->duration, base) > copy.subtitleEnd) {
            packet->duration = static_cast<int64_t>((copy.subtitleEnd - start) / av_q2d(base));
        }
        if (std::string error = WritePacket(copy, *packet, base, copy.subtitleStream); !error.empty()) {
            return error;
        }
    }
    return {};
}

std::string CopyPackets(InputOwner& source, SubtitleTrack& track, Copy& copy, const RemuxRequest& request) {
    PacketOwner packet(av_packet_alloc());
    if (!packet) {
        return "out of memory";
    }
    const int64_t size = avio_size(source->pb);
    int shown = -1;
    for (;;) {
        if (request.stopRequested && request.stopRequested()) {
            return "stopped";
        }
        const int read = av_read_frame(source.get(), packet.get());
        if (read == AVERROR_EOF) {
            break;
        }
        if (read < 0) {
            return Failure("cannot read " + request.source, read);
        }
        const int index = packet->stream_index;
        if (index < 0 || index >= static_cast<int>(copy.streamMap.size()) || copy.streamMap[index] < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        const AVRational base = source->streams[index]->time_base;
        const int64_t start = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        copy.sourceSeconds =
            std::max(copy.sourceSeconds, Seconds(start + std::max<int64_t>(packet->duration, 0), base));
        if (std::string error = WriteSubtitlesUpTo(copy, track, Seconds(packet->dts, base)); !error.empty()) {
            return error;
        }
        if (std::string error = DropRepeatedSetUp(*packet, *copy.output->streams[copy.streamMap[index]]->codecpar,
                                                  Seconds(start, base));
            !error.empty()) {
            return error;
        }
        if (std::string error = WritePacket(copy, *packet, base, copy.streamMap[index]); !error.empty()) {
            return error;
        }
        if (request.progress && size > 0) {
            const int percent = static_cast<int>(std::min<int64_t>(avio_tell(source->pb) * 100 / size, 100));
            if (percent != shown) {
                shown = percent;
                request.progress(percent);
            }
        }
    }
    if (std::string error = WriteChunk(copy); !error.empty()) {
        return error;
    }
    if (request.progress) {
        request.progress(100);
    }
    if (copy.sourceSeconds > 0.0) {
        copy.subtitleEnd = std::min(copy.subtitleEnd, copy.sourceSeconds);
    }
    return WriteSubtitlesUpTo(copy, track, HUGE_VAL);
}

// The output's streams: each audio and video stream of the source, then the subtitle track.
std::string AddStreams(const InputOwner& source, const SubtitleTrack& track, Copy& copy) {
    bool video = false;
    copy.streamMap.assign(source->nb_streams, -1);
    copy.nextSample.assign(source->nb_streams + 1, AV_NOPTS_VALUE);
    for (unsigned i = 0; i < source->nb_streams; ++i) {
        const AVStream& in = *source->streams[i];
        if (!Copied(in)) {
            continue;
        }
        if (avformat_query_codec(copy.output->oformat, in.codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
            return std::string("the ") + copy.output->oformat->name + " container cannot hold " +
                   avcodec_get_name(in.codecpar->codec_id);
        }
        AVStream* out = avformat_new_stream(copy.output, nullptr);
        if (out == nullptr || avcodec_parameters_copy(out->codecpar, in.codecpar) < 0) {
            return "out of memory";
        }
        // The source's codec tag is the FLV one; the output container sets its own.
        out->codecpar->codec_tag = 0;
        out->time_base = in.time_base;
        copy.streamMap[i] = out->index;
        video = video || in.codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    }
    if (!video) {
        return "the source holds no video stream";
    }
    if (track.input) {
        const AVStream& in = *track.input->streams[0];
        AVStream* out = avformat_new_stream(copy.output, nullptr);
        if (out == nullptr || avcodec_parameters_copy(out->codecpar, in.codecpar) < 0) {
            return "out of memory";
        }
        out->codecpar->codec_tag = 0;
        out->time_base = in.time_base;
        // Shown without the viewer picking it, as the comments are the point of the file.
        out->disposition = AV_DISPOSITION_DEFAULT;
        av_dict_set(&out->metadata, "title", "弹幕", 0);
        copy.subtitleStream = out->index;
    }
    return {};
}

// Where the audio and video of the file end, in seconds from time zero (a source need not start there). The
// container's end will not do: a comment that stays on screen "forever" ends thousands of hours in, and the subtitle
// track lasts until then.
double MediaEnd(const AVFormatContext& file) {
    double seconds = 0.0;
    for (unsigned i = 0; i < file.nb_streams; ++i) {
        const AVStream& stream = *file.streams[i];
        if (!Copied(stream)) {
            continue;
        }
        if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0) {
            seconds = std::max(
                seconds, Seconds(stream.start_time, stream.time_base) + Seconds(stream.duration, stream.time_base));
        } else if (const AVDictionaryEntry* tag = av_dict_get(stream.metadata, "DURATION", nullptr, 0)) {
            // Matroska keeps where each track ends in a tag ("00:00:06.129000000").
            int64_t microseconds = 0;
            if (av_parse_time(&microseconds, tag->value, 1) == 0) {
                seconds = std::max(seconds, static_cast<double>(microseconds) / AV_TIME_BASE);
            }
        }
    }
    if (seconds <= 0.0 && file.duration != AV_NOPTS_VALUE && file.duration > 0) {
        const int64_t start = file.start_time == AV_NOPTS_VALUE ? 0 : file.start_time;
        seconds = static_cast<double>(start + file.duration) / AV_TIME_BASE;
    }
    return seconds;
}

// Opens the written file again: the streams that were written must be there and as long as the source.
std::string Verify(const std::string& path, const AVFormatContext& written, double sourceSeconds) {
    InputOwner reopened;
    if (std::string error = OpenInput(reopened, path, nullptr); !error.empty()) {
        return "the new file cannot be read back: " + error;
    }
    if (reopened->nb_streams != written.nb_streams) {
        return "the new file holds " + std::to_string(reopened->nb_streams) + " streams instead of " +
               std::to_string(written.nb_streams);
    }
    for (unsigned i = 0; i < written.nb_streams; ++i) {
        if (reopened->streams[i]->codecpar->codec_type != written.streams[i]->codecpar->codec_type ||
            reopened->streams[i]->codecpar->codec_id != written.streams[i]->codecpar->codec_id) {
            return "stream " + std::to_string(i) + " of the new file is not the one written";
        }
    }
    if (sourceSeconds > 0.0) {
        const double seconds = MediaEnd(*reopened);
        if (std::fabs(seconds - sourceSeconds) >
            std::max(kLengthToleranceSeconds, sourceSeconds * kLengthToleranceShare)) {
            char text[128];
            std::snprintf(text, sizeof text, "the new file ends at %.3f s, the source at %.3f s", seconds,
                          sourceSeconds);
            return text;
        }
    }
    return {};
}

// libavformat tells at its info level what it does ("moving the moov atom", "UTF16 is converted"): chatter on the
// standard error of a program that has its own log. Its warnings and errors still show.
void QuietenLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (av_log_get_level() == AV_LOG_INFO) {
            av_log_set_level(AV_LOG_WARNING);
        }
    });
}

}  // namespace

std::string RemuxInto(const RemuxRequest& request, const std::string& written, const std::string& shown) {
    QuietenLibraryLog();
    InputOwner source;
    if (std::string error = OpenInput(source, request.source, nullptr); !error.empty()) {
        return error;
    }
    SubtitleTrack track;
    if (request.container == RemuxContainer::Matroska && !request.subtitles.empty()) {
        if (std::string error = ReadSubtitles(request.subtitles, track); !error.empty()) {
            return error;
        }
    }

    AVFormatContext* allocated = nullptr;
    const char* format = request.container == RemuxContainer::Mp4 ? "mp4" : "matroska";
    if (const int error = avformat_alloc_output_context2(&allocated, nullptr, format, shown.c_str()); error < 0) {
        return Failure(std::string("cannot make a ") + format + " file", error);
    }
    OutputOwner output(allocated);
    Copy copy;
    copy.output = output.get();
    copy.inChunks = request.container == RemuxContainer::Mp4;
    // The source's length as its header tells it bounds the events written before its last packet is read.
    if (const double known = MediaEnd(*source); known > 0.0) {
        copy.subtitleEnd = known;
    }
    if (std::string error = AddStreams(source, track, copy); !error.empty()) {
        return error;
    }
    const AVIOInterruptCB interrupt{&InterruptRequested, const_cast<std::function<bool()>*>(&request.stopRequested)};
    if (const int error = avio_open2(&output->pb, written.c_str(), AVIO_FLAG_WRITE, &interrupt, nullptr); error < 0) {
        return Failure("cannot create " + shown, error);
    }
    AVDictionary* options = nullptr;
    if (request.container == RemuxContainer::Mp4) {
        av_dict_set(&options, "movflags", "+faststart", 0);
    }
    const int header = avformat_write_header(output.get(), &options);
    av_dict_free(&options);
    if (header < 0) {
        return Failure("cannot write the header of " + shown, header);
    }
    if (std::string error = CopyPackets(source, track, copy, request); !error.empty()) {
        return error;
    }
    if (const int error = av_write_trailer(output.get()); error < 0) {
        return Failure("cannot finish " + shown, error);
    }
    if (const int error = avio_closep(&output->pb); error < 0) {
        return Failure("cannot write " + shown, error);
    }
    return Verify(shown, *output, copy.sourceSeconds);
}

}  // namespace quorbel::av
