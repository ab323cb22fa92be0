/*
 * Sets up a libswresample context that changes the sample rate alone, with the same channel layout
 * and float format on both sides. The context stays with the Resampler and carries signal over
 * from one convert() to the next, so one object serves one continuous signal. max_output() sizes
 * the buffer for a call, and a last convert() without input drains the tail.
 */
#include "support/ffmpeg_resample/resampler.h"

#include "support/ffmpeg/library.h"

namespace tavro::ffmpeg {

namespace {

SwrContext* make_context(int channels, int in_rate, int out_rate, bool soxr) {
    if (!library()) return nullptr;
    AVChannelLayout layout;
    api().av_channel_layout_default(&layout, channels);
    SwrContext* s = nullptr;
    int r = api().swr_alloc_set_opts2(&s, &layout, AV_SAMPLE_FMT_FLT, out_rate, &layout,
                                      AV_SAMPLE_FMT_FLT, in_rate, 0, nullptr);
    api().av_channel_layout_uninit(&layout);
    if (r < 0) {
        api().swr_free(&s);
        return nullptr;
    }
    // soxr's high quality: 20 bits of precision keep images and aliases over 120 dB down,
    // with the pass band flat to 91 % of the lower rate's half.
    if (soxr && (api().av_opt_set(s, "resampler", "soxr", 0) < 0 ||
                 api().av_opt_set_int(s, "precision", 20, 0) < 0)) {
        api().swr_free(&s);
        return nullptr;
    }
    // swr_free() also nulls s, so a failed init returns null and create() can try again without
    // soxr.
    if (api().swr_init(s) < 0) api().swr_free(&s);
    return s;
}

}  // namespace

std::unique_ptr<Resampler> Resampler::create(int channels, int in_rate, int out_rate) {
    if (channels <= 0 || in_rate <= 0 || out_rate <= 0) return nullptr;
    std::unique_ptr<Resampler> r(new Resampler());
    r->swr_ = make_context(channels, in_rate, out_rate, true);
    if (!r->swr_) r->swr_ = make_context(channels, in_rate, out_rate, false);
    if (!r->swr_) return nullptr;
    r->out_rate_ = out_rate;
    return r;
}

Resampler::~Resampler() {
    if (swr_) api().swr_free(&swr_);
}

int Resampler::convert(const float* in, int in_frames, float* out, int max_out) {
    auto* o = reinterpret_cast<std::uint8_t*>(out);
    const auto* i = reinterpret_cast<const std::uint8_t*>(in);
    // A null input pointer is swresample's signal to flush, so in_frames is then ignored.
    int n = api().swr_convert(swr_, &o, max_out, in ? &i : nullptr, in ? in_frames : 0);
    return n < 0 ? 0 : n;
}

int Resampler::max_output(int in_frames) const {
    int n = api().swr_get_out_samples(swr_, in_frames);
    return n < 0 ? 0 : n;
}

std::int64_t Resampler::delay() const {
    // Base out_rate_ gives the delay in output frames: 441 frames held at 44100 Hz count as 480 at
    // 48000.
    return api().swr_get_delay(swr_, out_rate_);
}

}  // namespace tavro::ffmpeg
