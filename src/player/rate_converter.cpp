#include "player/rate_converter.h"

#include <algorithm>

namespace tavro {

namespace {
// Blocks of silence converted before the first real one, of sizes from one frame to a whole
// block, so that the library's buffers grow to their working size here, not in the callback.
constexpr int kWarmUpBlocks = 8;
// Input frames the library may hold back on top of a block.
constexpr std::int64_t kHeldBack = 2048;
}  // namespace

std::unique_ptr<RateConverter> RateConverter::create(int channels, int in_rate, int out_rate) {
    auto resampler = ffmpeg::Resampler::create(channels, in_rate, out_rate);
    if (!resampler) return nullptr;
    std::unique_ptr<RateConverter> c(new RateConverter());
    c->channels_ = channels;
    c->in_rate_ = in_rate;
    c->out_rate_ = out_rate;
    c->in_.assign(static_cast<size_t>(kBlockFrames) * channels, 0.0f);
    // Room for all that one block can bring out, with what the library held back.
    c->capacity_ = static_cast<int>((kBlockFrames + kHeldBack) * out_rate / in_rate + 64);
    c->out_.assign(static_cast<size_t>(c->capacity_) * channels, 0.0f);
    // First the library holds back more input than it ever will later (its buffer for that
    // only grows), then it converts blocks of every size.
    for (std::int64_t held = 0; held < 2 * kHeldBack; held += kBlockFrames)
        resampler->convert(c->in_.data(), kBlockFrames, c->out_.data(), 0);
    for (int i = 0; i < kWarmUpBlocks; ++i) {
        const int n = i % 2 ? kBlockFrames : 1 + i * 97 % kBlockFrames;
        resampler->convert(c->in_.data(), i == 0 ? 0 : n, c->out_.data(), c->capacity_);
    }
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

bool RateConverter::drain() {
    // The library's tail runs on past the signal's own length; that much is cut.
    const std::uint64_t length = (in_total_ * static_cast<std::uint64_t>(out_rate_) +
                                  static_cast<std::uint64_t>(in_rate_) / 2) /
                                 static_cast<std::uint64_t>(in_rate_);
    if (finished_ || out_total_ >= length || tail_fed_ >= 2 * kHeldBack) {
        finished_ = true;
        out_pos_ = out_len_ = 0;
        return false;
    }
    // Silence pushes the held frames out; the library's own flush would allocate.
    std::fill(in_.begin(), in_.end(), 0.0f);
    tail_fed_ += kBlockFrames;
    take(resampler_->convert(in_.data(), kBlockFrames, out_.data(), capacity_));
    if (out_total_ > length) {
        const auto cut = static_cast<int>(
            std::min<std::uint64_t>(out_total_ - length, static_cast<std::uint64_t>(available())));
        out_len_ -= cut;
        out_total_ -= static_cast<std::uint64_t>(cut);
    }
    return true;
}

}  // namespace tavro
