#include "player/rate_converter.h"

#include <algorithm>

namespace tavro {

namespace {
// Silence converted before the first real block; the library's buffers reach their working
// size within it.
constexpr int kWarmUpBlocks = 8;
}  // namespace

std::unique_ptr<RateConverter> RateConverter::create(int channels, int in_rate, int out_rate) {
    auto resampler = ffmpeg::Resampler::create(channels, in_rate, out_rate);
    if (!resampler) return nullptr;
    std::unique_ptr<RateConverter> c(new RateConverter());
    c->channels_ = channels;
    c->in_rate_ = in_rate;
    c->out_rate_ = out_rate;
    c->in_.assign(static_cast<size_t>(kBlockFrames) * channels, 0.0f);
    int most = 0;
    std::vector<float> scratch;
    for (int i = 0; i < kWarmUpBlocks; ++i) {
        const int room = resampler->max_output(kBlockFrames);
        most = std::max(most, room);
        scratch.resize(static_cast<size_t>(room) * channels);
        resampler->convert(c->in_.data(), kBlockFrames, scratch.data(), room);
    }
    // Room for what one block can bring out, the tail at the end included.
    c->capacity_ = 2 * std::max(most, resampler->max_output(kBlockFrames)) + kBlockFrames;
    c->out_.assign(static_cast<size_t>(c->capacity_) * channels, 0.0f);
    // What the library still holds of the warm-up comes out before the first real frame.
    c->drop_ = std::max<std::int64_t>(resampler->delay(), 0);
    c->resampler_ = std::move(resampler);
    return c;
}

void RateConverter::take(int produced) {
    const int skip = static_cast<int>(std::min<std::int64_t>(drop_, produced));
    drop_ -= skip;
    out_pos_ = skip;
    out_len_ = produced;
    out_total_ += static_cast<std::uint64_t>(produced - skip);
}

void RateConverter::convert(int frames) {
    frames = std::clamp(frames, 0, kBlockFrames);
    in_total_ += static_cast<std::uint64_t>(frames);
    take(resampler_->convert(in_.data(), frames, out_.data(), capacity_));
}

void RateConverter::finish() {
    if (finished_) return;
    finished_ = true;
    take(resampler_->convert(nullptr, 0, out_.data(), capacity_));
    // The library's tail runs on past the signal's own length; that much is cut.
    const std::uint64_t length = (in_total_ * static_cast<std::uint64_t>(out_rate_) +
                                  static_cast<std::uint64_t>(in_rate_) / 2) /
                                 static_cast<std::uint64_t>(in_rate_);
    if (out_total_ > length) {
        const auto cut = static_cast<int>(
            std::min<std::uint64_t>(out_total_ - length, static_cast<std::uint64_t>(available())));
        out_len_ -= cut;
        out_total_ -= static_cast<std::uint64_t>(cut);
    }
}

}  // namespace tavro
