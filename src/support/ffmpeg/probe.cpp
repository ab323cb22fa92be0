/*
 * Opens an audio file with libavformat and reports its duration, sample rate, bit depth and codec
 * name. FFmpeg does its reading through the read and seek callbacks here, which work on the file
 * descriptor or, when cuts are given, on a view of it. A demuxer named by the caller is tried
 * first, with detection as the fallback. The file, the view and the Input are declared before the
 * opened input, so they outlive the callbacks that use them.
 */
#include "support/ffmpeg/probe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/file_view.h"
#include "base/regular_file.h"

#include "support/ffmpeg/library.h"

namespace tavro::ffmpeg {

namespace {

constexpr int kBufferSize = 64 * 1024;

// The file as the probe reads it: the descriptor's own offset, or a place in a view.
struct Input {
    int fd;
    const FileView* view;
    // Used only with a view; otherwise the kernel keeps the position.
    std::uint64_t at = 0;
};

int read_packet(void* opaque, std::uint8_t* buf, int size) {
    auto* in = static_cast<Input*>(opaque);
    if (in->view) {
        const std::size_t n =
            in->view->read_at(in->at, reinterpret_cast<char*>(buf), static_cast<std::size_t>(size));
        in->at += n;
        // A custom read callback must report the end as AVERROR_EOF, not as a count of 0.
        return n > 0 ? static_cast<int>(n) : AVERROR_EOF;
    }
    for (;;) {
        ssize_t n = ::read(in->fd, buf, static_cast<size_t>(size));
        if (n > 0) return static_cast<int>(n);
        if (n == 0) return AVERROR_EOF;
        // A read interrupted by a signal is tried again; any other error goes back as a negative
        // code.
        if (errno != EINTR) return AVERROR(errno);
    }
}

std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* in = static_cast<Input*>(opaque);
    // AVSEEK_FORCE is a flag mixed into whence. Left in, it would defeat the comparisons below and
    // make lseek refuse the call.
    whence &= ~AVSEEK_FORCE;
    if (in->view) {
        const auto size = static_cast<std::int64_t>(in->view->size());
        if (whence == AVSEEK_SIZE) return size;
        std::int64_t base = whence == SEEK_CUR   ? static_cast<std::int64_t>(in->at)
                            : whence == SEEK_END ? size
                                                 : 0;
        if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return AVERROR(EINVAL);
        if (base + offset < 0) return AVERROR(EINVAL);
        // With a view of 1000 bytes, SEEK_END and -128 set the position to 872. Only places before
        // the start are refused above.
        in->at = static_cast<std::uint64_t>(base + offset);
        return base + offset;
    }
    // A question about the size, not a move, and no whence that lseek knows, so fstat answers it.
    if (whence == AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(in->fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : AVERROR(errno);
    }
    off_t r = ::lseek(in->fd, static_cast<off_t>(offset), whence);
    return r < 0 ? AVERROR(errno) : r;
}

// Demuxers that would open further files or URLs (playlists, concat) are refused.
int refuse_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

struct IoFree {
    void operator()(AVIOContext* io) const {
        if (!io) return;
        // FFmpeg may have replaced the buffer since it was handed over, so the current one is
        // freed through the context. avio_context_free does not free it.
        api().av_freep(&io->buffer);
        api().avio_context_free(&io);
    }
};

struct InputClose {
    void operator()(AVFormatContext* ctx) const { api().avformat_close_input(&ctx); }
};

std::uint32_t ceil_seconds(std::int64_t ticks, AVRational tb) {
    if (ticks <= 0 || tb.num <= 0 || tb.den <= 0) return 0;
    // Computes ticks * num / den, rounded up: at 1/44100, 441000 ticks give 10 seconds and 441001
    // give 11.
    const std::int64_t secs = api().av_rescale_rnd(ticks, tb.num, tb.den, AV_ROUND_UP);
    if (secs <= 0) return 0;
    return static_cast<std::uint64_t>(secs) > UINT32_MAX ? UINT32_MAX
                                                         : static_cast<std::uint32_t>(secs);
}

AVStream* first_audio_stream(AVFormatContext* ctx) {
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* s = ctx->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
            s->codecpar->codec_id != AV_CODEC_ID_NONE)
            return s;
    }
    return nullptr;
}

// The I/O context over `fd` and the input opened on it; the input is closed first.
struct OpenedInput {
    // Members are destroyed in reverse order, so ctx is closed while the io it reads through still
    // exists.
    std::unique_ptr<AVIOContext, IoFree> io;
    std::unique_ptr<AVFormatContext, InputClose> ctx;
};

std::optional<OpenedInput> open_input(Input& input, const std::string& path,
                                      const AVInputFormat* format) {
    // A second attempt reuses the same Input after the first has moved it, so each opening starts
    // from the beginning.
    input.at = 0;
    if (!input.view && ::lseek(input.fd, 0, SEEK_SET) != 0) return std::nullopt;
    auto* buffer = static_cast<unsigned char*>(api().av_malloc(kBufferSize));
    if (!buffer) return std::nullopt;
    OpenedInput in;
    in.io.reset(
        api().avio_alloc_context(buffer, kBufferSize, 0, &input, read_packet, nullptr, seek));
    if (!in.io) {
        // No context took the buffer over, so it is still ours to free.
        api().av_free(buffer);
        return std::nullopt;
    }
    AVFormatContext* raw = api().avformat_alloc_context();
    if (!raw) return std::nullopt;
    raw->pb = in.io.get();
    // Tells FFmpeg that pb belongs to the caller, so closing the input leaves it for IoFree.
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->io_open = refuse_open;
    // The file name only serves as the extension hint; nothing is opened by that name.
    if (api().avformat_open_input(&raw, path.c_str(), format, nullptr) < 0) return std::nullopt;
    // Ownership is taken only on success, as avformat_open_input frees the context itself when it
    // fails.
    in.ctx.reset(raw);
    return in;
}

}  // namespace

std::optional<StreamProbe> probe_audio_stream(const std::string& path, bool header_only,
                                              const char* demuxer, std::vector<FileCut> cuts) {
    if (!library()) return std::nullopt;
    // Damaged files are expected; the probe's answer is all that matters.
    static const bool quiet = (api().av_log_set_level(AV_LOG_FATAL), true);
    (void)quiet;
    OpenedFile file = open_regular_file(path);
    if (!file) return std::nullopt;
    std::optional<FileView> view;
    if (!cuts.empty()) view.emplace(file.fd.get(), file.size, std::move(cuts));
    Input input{file.fd.get(), view ? &*view : nullptr};
    // Trying every demuxer on the first bytes costs about as much as the rest of the probe;
    // a container already known is opened directly, and probed only when that fails.
    std::optional<OpenedInput> in;
    if (demuxer) {
        if (const AVInputFormat* format = api().av_find_input_format(demuxer))
            in = open_input(input, path, format);
        // The named demuxer may open the file yet find no audio in it; dropping that result lets
        // detection have its turn.
        if (in && !first_audio_stream(in->ctx.get())) in.reset();
    }
    if (!in) in = open_input(input, path, nullptr);
    if (!in) return std::nullopt;
    AVFormatContext* ctx = in->ctx.get();

    AVStream* st = first_audio_stream(ctx);
    // Header-only containers (WAV, MP4) describe the stream at open; the rest need packets.
    if (!st ||
        (!header_only && (st->codecpar->sample_rate == 0 || st->duration == AV_NOPTS_VALUE))) {
        // A failure here is tolerated when the opening had already found an audio stream; the
        // fields known so far are then reported.
        if (api().avformat_find_stream_info(ctx, nullptr) < 0 && !st) return std::nullopt;
        // Reading packets can add streams or fill in a codec id, so the search is repeated.
        st = first_audio_stream(ctx);
    }
    if (!st) return std::nullopt;

    StreamProbe p;
    const AVCodecParameters* par = st->codecpar;
    if (st->duration != AV_NOPTS_VALUE) {
        // The stream's own duration comes first, in its own time base. The container's is in
        // microseconds: 2500000 gives 3 seconds.
        p.duration_seconds = ceil_seconds(st->duration, st->time_base);
    } else if (ctx->duration != AV_NOPTS_VALUE) {
        p.duration_seconds = ceil_seconds(ctx->duration, AVRational{1, AV_TIME_BASE});
    }
    if (par->sample_rate > 0) p.sample_rate = static_cast<std::uint32_t>(par->sample_rate);
    // The significant bits win over the stored width: 24 raw with 32 coded gives 24. A value that
    // is not positive or does not fit in 8 bits leaves p.bits untouched.
    int bits = par->bits_per_raw_sample > 0 ? par->bits_per_raw_sample : par->bits_per_coded_sample;
    if (bits > 0 && bits < 256) p.bits = static_cast<std::uint8_t>(bits);
    if (const AVCodecDescriptor* d = api().avcodec_descriptor_get(par->codec_id))
        p.codec_name = d->name;
    return p;
}

}  // namespace tavro::ffmpeg
