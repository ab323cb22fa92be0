#include "support/ffmpeg_decode/decoder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "base/regular_file.h"

#include "support/ffmpeg/library.h"

namespace tavro::ffmpeg {

namespace {

constexpr int kReadBufferSize = 524288;  // the playback reader's buffer

int read_fd(void* opaque, std::uint8_t* buf, int size) {
    int fd = *static_cast<int*>(opaque);
    for (;;) {
        ssize_t n = ::read(fd, buf, static_cast<size_t>(size));
        if (n > 0) return static_cast<int>(n);
        if (n == 0) return AVERROR_EOF;
        if (errno != EINTR) return AVERROR(errno);
    }
}

std::int64_t seek_fd(void* opaque, std::int64_t offset, int whence) {
    int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return AVERROR(errno);
        return st.st_size;
    }
    off_t r = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return r < 0 ? AVERROR(errno) : r;
}

// Frames to decode and drop before a seek target: what the codec states, and for MPEG audio
// ten frames. Its frames take part of their data from the ones before them (the bit reservoir,
// up to 511 bytes, which at 32 kb/s reaches back eight frames) and overlap the previous one:
// decoded cold, the first frames after a seek come out silent.
std::int64_t seek_preroll(const AVCodecParameters& par) {
    std::int64_t frames = par.seek_preroll > 0 ? par.seek_preroll : 0;
    switch (par.codec_id) {
        case AV_CODEC_ID_MP1:
        case AV_CODEC_ID_MP2:
        case AV_CODEC_ID_MP3:
            frames =
                std::max<std::int64_t>(frames, 10 * (par.frame_size > 0 ? par.frame_size : 1152));
            break;
        default:
            break;
    }
    return frames;
}

// Samples per block of IMA or MS ADPCM in a WAVE file: the header's value, else what the
// block size holds; 0 for anything else.
std::int64_t adpcm_samples_per_block(const AVFormatContext& fmt, const AVCodecParameters& par) {
    const std::int64_t ch = par.ch_layout.nb_channels;
    const std::int64_t align = par.block_align;
    if (!fmt.iformat || std::strcmp(fmt.iformat->name, "wav") != 0 || ch <= 0 || align <= 0)
        return 0;
    std::int64_t fits = 0;  // the samples a block of this size decodes to
    if (par.codec_id == AV_CODEC_ID_ADPCM_IMA_WAV && par.bits_per_coded_sample == 4) {
        fits = (align - 4 * ch) * 2 / ch + 1;
    } else if (par.codec_id == AV_CODEC_ID_ADPCM_MS) {
        fits = (align - 7 * ch) * 2 / ch + 2;
    }
    if (fits <= 0) return 0;
    if (par.extradata && par.extradata_size >= 2) {
        const std::int64_t header = par.extradata[0] | par.extradata[1] << 8;
        if (header > 0 && header <= fits) return header;
    }
    return fits;
}

// Demuxers that would open further files or URLs (playlists, concat) are refused.
int refuse_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

}  // namespace

struct AudioDecoder::Impl {
    int fd = -1;
    AVIOContext* io = nullptr;
    AVFormatContext* fmt = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    AVRational time_base{1, 1};
    std::int64_t origin_pts = AV_NOPTS_VALUE;  // pts of the track's first frame
    bool flushed = false;                      // the decoder was told the input ended
    std::vector<float> pending;                // the last decoded frame, interleaved
    size_t pending_pos = 0;
    std::int64_t pending_start = -1;  // frame index of pending[0]; -1 when unknown
    // Frames decoded and dropped before a seek target, for codecs whose frames lean on the
    // ones before them.
    std::int64_t preroll = 0;
    // Fixed blocks of a WAVE file's ADPCM: a seek goes to the block's byte offset, as its
    // header's byte rate may be wrong (ffmpeg's own encoder writes one).
    std::optional<std::int64_t> data_start;  // byte offset of the first packet; -1 unknown
    std::int64_t block_align = 0;
    std::int64_t samples_per_block = 0;

    ~Impl() {
        if (library()) {
            api().av_frame_free(&frame);
            api().av_packet_free(&pkt);
            api().swr_free(&swr);
            api().avcodec_free_context(&codec);
            api().avformat_close_input(&fmt);
            if (io) {
                api().av_freep(&io->buffer);
                api().avio_context_free(&io);
            }
        }
        if (fd >= 0) ::close(fd);
    }
};

AudioDecoder::~AudioDecoder() = default;

std::unique_ptr<AudioDecoder> AudioDecoder::open(const std::string& path) {
    if (!library()) return nullptr;
    std::unique_ptr<AudioDecoder> d(new AudioDecoder());
    d->impl_ = std::make_unique<Impl>();
    Impl& m = *d->impl_;
    OpenedFile file = open_regular_file(path);
    if (!file) return nullptr;
    m.fd = file.fd.release();
    auto* buffer = static_cast<unsigned char*>(api().av_malloc(kReadBufferSize));
    if (!buffer) return nullptr;
    m.io = api().avio_alloc_context(buffer, kReadBufferSize, 0, &m.fd, read_fd, nullptr, seek_fd);
    if (!m.io) {
        api().av_free(buffer);
        return nullptr;
    }
    m.fmt = api().avformat_alloc_context();
    if (!m.fmt) return nullptr;
    m.fmt->pb = m.io;
    m.fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    m.fmt->io_open = refuse_open;
    // The path is only the probe's extension hint; all reading goes through our reader.
    if (api().avformat_open_input(&m.fmt, path.c_str(), nullptr, nullptr) < 0) return nullptr;
    m.stream = api().av_find_best_stream(m.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m.stream < 0) {
        if (api().avformat_find_stream_info(m.fmt, nullptr) < 0) return nullptr;
        m.stream = api().av_find_best_stream(m.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (m.stream < 0) return nullptr;
    }
    AVStream* st = m.fmt->streams[m.stream];
    // Stream info costs milliseconds; only formats that leave the rate open need it.
    if (st->codecpar->sample_rate == 0 || st->codecpar->ch_layout.nb_channels == 0) {
        if (api().avformat_find_stream_info(m.fmt, nullptr) < 0) return nullptr;
    }
    for (unsigned i = 0; i < m.fmt->nb_streams; ++i) {
        if (static_cast<int>(i) != m.stream) m.fmt->streams[i]->discard = AVDISCARD_ALL;
    }
    const AVCodec* codec = api().avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return nullptr;
    m.codec = api().avcodec_alloc_context3(codec);
    if (!m.codec || api().avcodec_parameters_to_context(m.codec, st->codecpar) < 0) return nullptr;
    m.codec->pkt_timebase = st->time_base;
    if (api().avcodec_open2(m.codec, codec, nullptr) < 0) return nullptr;
    m.time_base = st->time_base;
    m.preroll = seek_preroll(*st->codecpar);
    if (auto spb = adpcm_samples_per_block(*m.fmt, *st->codecpar)) {
        m.block_align = st->codecpar->block_align;
        m.samples_per_block = spb;
    }
    m.pkt = api().av_packet_alloc();
    m.frame = api().av_frame_alloc();
    if (!m.pkt || !m.frame) return nullptr;
    // A stream that yields no first frame is not playable.
    if (!d->fill()) return nullptr;
    return d;
}

bool AudioDecoder::fill() {
    Impl& m = *impl_;
    for (;;) {
        int r = api().avcodec_receive_frame(m.codec, m.frame);
        if (r == AVERROR_EOF) return false;
        if (r == AVERROR(EAGAIN)) {
            if (m.flushed) return false;
            int rr = api().av_read_frame(m.fmt, m.pkt);
            if (rr < 0) {
                // A system read error ends the track early; a demuxer's own complaint at the
                // end of a file does not count as one.
                if (rr != AVERROR_EOF && rr > -4096) failed_ = true;
                m.flushed = true;
                api().avcodec_send_packet(m.codec, nullptr);
                continue;
            }
            if (m.pkt->stream_index == m.stream) {
                if (!m.data_start) m.data_start = m.pkt->pos;
                api().avcodec_send_packet(m.codec, m.pkt);
            }
            api().av_packet_unref(m.pkt);
            continue;
        }
        if (r < 0) {
            failed_ = true;
            return false;
        }
        int channels = m.frame->ch_layout.nb_channels;
        int rate = m.frame->sample_rate;
        if (channels <= 0 || rate <= 0 || m.frame->nb_samples <= 0) {
            api().av_frame_unref(m.frame);
            continue;
        }
        if (!m.swr) {
            rate_ = static_cast<std::uint32_t>(rate);
            channels_ = static_cast<std::uint32_t>(channels);
            AVChannelLayout layout;
            if (m.frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
                api().av_channel_layout_default(&layout, channels);
            } else {
                api().av_channel_layout_copy(&layout, &m.frame->ch_layout);
            }
            int ok = api().swr_alloc_set_opts2(&m.swr, &layout, AV_SAMPLE_FMT_FLT, rate, &layout,
                                               static_cast<AVSampleFormat>(m.frame->format), rate,
                                               0, nullptr);
            api().av_channel_layout_uninit(&layout);
            if (ok < 0 || api().swr_init(m.swr) < 0) {
                failed_ = true;
                return false;
            }
        }
        if (static_cast<std::uint32_t>(channels) != channels_) {
            api().av_frame_unref(m.frame);  // a layout change mid-stream is not followed
            continue;
        }
        int out_frames = api().swr_get_out_samples(m.swr, m.frame->nb_samples);
        m.pending.resize(static_cast<size_t>(out_frames) * channels_);
        auto* out = reinterpret_cast<std::uint8_t*>(m.pending.data());
        int got = api().swr_convert(m.swr, &out, out_frames,
                                    const_cast<const std::uint8_t**>(m.frame->extended_data),
                                    m.frame->nb_samples);
        std::int64_t pts = m.frame->best_effort_timestamp;
        api().av_frame_unref(m.frame);
        if (got <= 0) continue;
        m.pending.resize(static_cast<size_t>(got) * channels_);
        m.pending_pos = 0;
        if (pts == AV_NOPTS_VALUE) {
            m.pending_start = -1;
        } else {
            if (m.origin_pts == AV_NOPTS_VALUE) m.origin_pts = pts;
            m.pending_start =
                api().av_rescale_q(pts - m.origin_pts, m.time_base, AVRational{1, rate});
        }
        return true;
    }
}

size_t AudioDecoder::read(float* out, size_t max) {
    Impl& m = *impl_;
    max -= max % channels_;
    size_t written = 0;
    while (written < max) {
        if (m.pending_pos >= m.pending.size()) {
            if (!fill()) break;
        }
        size_t n = std::min(max - written, m.pending.size() - m.pending_pos);
        std::memcpy(out + written, m.pending.data() + m.pending_pos, n * sizeof(float));
        m.pending_pos += n;
        written += n;
    }
    return written;
}

void AudioDecoder::drop_frames(std::uint64_t frames) {
    Impl& m = *impl_;
    while (frames > 0) {
        if (m.pending_pos >= m.pending.size()) {
            if (!fill()) return;
        }
        std::uint64_t have = (m.pending.size() - m.pending_pos) / channels_;
        std::uint64_t k = std::min(frames, have);
        m.pending_pos += static_cast<size_t>(k) * channels_;
        frames -= k;
    }
}

bool AudioDecoder::seek_block(std::uint64_t target) {
    Impl& m = *impl_;
    const auto block = static_cast<std::int64_t>(target) / m.samples_per_block;
    const std::int64_t first = block * m.samples_per_block;
    const std::int64_t start = *m.data_start;
    if (block > (INT64_MAX - start) / m.block_align) return false;
    const std::int64_t pos = start + block * m.block_align;
    api().avcodec_flush_buffers(m.codec);
    m.pending.clear();
    m.pending_pos = 0;
    const std::int64_t size = api().avio_size(m.fmt->pb);
    if (size >= 0 && pos >= size) {
        // Past the end: nothing left to play.
        m.flushed = true;
        api().avcodec_send_packet(m.codec, nullptr);
        return true;
    }
    if (api().av_seek_frame(m.fmt, m.stream, pos, AVSEEK_FLAG_BYTE) < 0) return false;
    m.flushed = false;
    if (!fill()) return true;  // past the end: nothing left to play
    m.pending_start = first;   // a byte seek leaves the timestamps behind
    drop_frames(target - static_cast<std::uint64_t>(first));
    return true;
}

bool AudioDecoder::seek_frame(std::uint64_t target) {
    Impl& m = *impl_;
    if (target > static_cast<std::uint64_t>(INT64_MAX / 2)) target = INT64_MAX / 2;
    if (m.samples_per_block > 0 && m.data_start.value_or(-1) >= 0 && seek_block(target))
        return true;
    std::int64_t origin = m.origin_pts == AV_NOPTS_VALUE ? 0 : m.origin_pts;
    std::int64_t back = m.preroll;
    // The container's seek lands on a keyframe or an estimate; land earlier if it overshot,
    // then decode and drop to the exact frame.
    for (int attempt = 0; attempt < 6; ++attempt) {
        std::int64_t frame_goal = static_cast<std::int64_t>(target) - back;
        bool from_start = frame_goal <= 0 || attempt == 5;
        std::int64_t ts =
            from_start
                ? INT64_MIN
                : origin + api().av_rescale_q(frame_goal, AVRational{1, static_cast<int>(rate_)},
                                              m.time_base);
        std::int64_t goal = from_start ? origin : ts;
        if (api().avformat_seek_file(m.fmt, m.stream, INT64_MIN, goal, goal, 0) < 0) {
            if (from_start ||
                api().avformat_seek_file(m.fmt, m.stream, INT64_MIN, origin, origin, 0) < 0)
                return false;
            from_start = true;
        }
        api().avcodec_flush_buffers(m.codec);
        m.flushed = false;
        m.pending.clear();
        m.pending_pos = 0;
        if (!fill()) return true;  // past the end: nothing left to play
        std::int64_t start = m.pending_start;
        if (start < 0) {
            if (!from_start) {
                back = static_cast<std::int64_t>(target);
                continue;
            }
            start = 0;  // no timestamps: count from the beginning
        }
        if (start > static_cast<std::int64_t>(target)) {
            back = std::max<std::int64_t>(back * 2, rate_);
            continue;
        }
        drop_frames(target - static_cast<std::uint64_t>(start));
        return true;
    }
    return false;
}

bool AudioDecoder::seek(double seconds) {
    if (!(seconds > 0)) seconds = 0;
    failed_ = false;
    double frames = std::round(seconds * rate_);
    std::uint64_t target = frames >= 9.2e18 ? static_cast<std::uint64_t>(INT64_MAX)
                                            : static_cast<std::uint64_t>(frames);
    return seek_frame(target);
}

void AudioDecoder::skip(double seconds) {
    if (!(seconds > 0)) return;
    double frames = std::round(seconds * rate_);
    std::uint64_t target = frames >= 9.2e18 ? static_cast<std::uint64_t>(INT64_MAX)
                                            : static_cast<std::uint64_t>(frames);
    if (!seek_frame(target)) drop_frames(target);
}

}  // namespace tavro::ffmpeg
