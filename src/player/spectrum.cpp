/*
 * Turns the visualiser ring into bar heights. snapshot_visualizer_samples copies the ring into
 * time order; compute_spectrum_bands windows a block of samples, runs a forward FFT and reduces
 * the bin magnitudes to one level per band. Band edges follow a square curve from 40 Hz up to the
 * lower of 16 kHz and half the sample rate, so low bands are narrow and high ones wide.
 */
#include "player/spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

#include "support/kissfft/fft.h"

namespace tavro {

std::vector<float> snapshot_visualizer_samples(const VisualizerBuffer& buffer) {
    std::vector<float> out(kVisualizerSize, 0.0f);
    std::uint64_t written = buffer.write_pos.load(std::memory_order_acquire);
    if (written < kVisualizerSize) {
        // Right-aligns a part-filled ring: with 3 samples written the offset is 2045, so they take
        // the last three places, behind the zeros.
        size_t offset = kVisualizerSize - static_cast<size_t>(written);
        for (size_t i = 0; i < written; ++i) {
            out[offset + i] = buffer.samples[i].load(std::memory_order_relaxed);
        }
    } else {
        // The slot that the next write would take holds the oldest sample: after 2050 writes,
        // reading starts at slot 2 and wraps round.
        size_t start = static_cast<size_t>(written % kVisualizerSize);
        for (size_t i = 0; i < kVisualizerSize; ++i) {
            out[i] = buffer.samples[(start + i) % kVisualizerSize].load(std::memory_order_relaxed);
        }
    }
    return out;
}

namespace {

// The visualiser's length is planned once and shared; other lengths per call.
const kissfft::ForwardFft& cached_plan() {
    static const kissfft::ForwardFft plan(kVisualizerSize);
    return plan;
}

}  // namespace

BandBins spectrum_band_bins(size_t i, size_t n, size_t fft_size, std::uint32_t sample_rate,
                            float fmax) {
    auto edge = [&](float x) { return x * x * (fmax - 40.0f) + 40.0f; };
    const float size = static_cast<float>(fft_size);
    const float rate = static_cast<float>(sample_rate);
    const float fn = static_cast<float>(n);
    const auto half = static_cast<std::uint32_t>(fft_size / 2);
    float lo_f = std::floor(edge(static_cast<float>(i) / fn) * size / rate);
    float hi_f = std::ceil(edge(static_cast<float>(i + 1) / fn) * size / rate);
    // Bin 0, the constant part of the signal, is left out. Band 0 of 48, with 2048 samples at
    // 44100 Hz and fmax 16000, has edges at 40 and about 46.9 Hz, or 1.86 and 2.18 in bins, which
    // gives [1, 3).
    std::uint32_t lo = std::max<std::uint32_t>(static_cast<std::uint32_t>(std::max(lo_f, 0.0f)), 1);
    std::uint32_t hi = static_cast<std::uint32_t>(std::max(hi_f, 0.0f));
    // Widens a narrow band to one bin; the cap at half comes last and can leave the band empty.
    hi = std::min(std::max(hi, lo + 1), half);
    return {lo, hi};
}

float spectrum_band_level(const std::vector<float>& magnitudes, BandBins bins) {
    if (bins.lo >= bins.hi) return 0.0f;
    float m = 0.0f;
    for (std::uint32_t k = bins.lo; k < bins.hi && k < magnitudes.size(); ++k) {
        if (magnitudes[k] > m) m = magnitudes[k];  // NaN never wins
    }
    // The exponent below 1 lifts quiet bands: 0.1 becomes about 0.28.
    return std::min(std::pow(m, 0.55f), 1.0f);
}

std::vector<float> compute_spectrum_bands(const std::vector<float>& samples,
                                          std::uint32_t sample_rate, size_t bands) {
    if (bands == 0) return {};
    const size_t n = samples.size();
    if (n == 0 || sample_rate == 0) return std::vector<float>(bands, 0.0f);

    std::unique_ptr<kissfft::ForwardFft> own;
    const kissfft::ForwardFft* plan = nullptr;
    if (n == kVisualizerSize) {
        plan = &cached_plan();
    } else {
        own = std::make_unique<kissfft::ForwardFft>(n);
        plan = own.get();
    }
    std::vector<std::complex<float>> in(n), out(n);
    const float size = static_cast<float>(n);
    for (size_t j = 0; j < n; ++j) {
        float window = 0.5f - 0.5f * std::cos(6.2831855f * static_cast<float>(j) / size);
        in[j] = {std::clamp(samples[j], -1.0f, 1.0f) * window, 0.0f};
    }
    plan->run(in.data(), out.data());

    const float fmax = std::min(static_cast<float>(sample_rate) * 0.5f, 16000.0f);
    // The band curve starts at 40 Hz, so a rate of 80 Hz or less leaves no range to divide.
    if (fmax <= 40.0f) return std::vector<float>(bands, 0.0f);
    const size_t half = n / 2;
    // Under this window a full-scale sine centred on a bin has a magnitude of n/4, which the
    // division maps to 1.
    const float norm = size * 0.25f;
    std::vector<float> magnitudes(half);
    for (size_t k = 0; k < half; ++k) {
        magnitudes[k] = std::hypot(out[k].real(), out[k].imag()) / norm;
    }
    std::vector<float> levels;
    levels.reserve(bands);
    for (size_t i = 0; i < bands; ++i) {
        levels.push_back(
            spectrum_band_level(magnitudes, spectrum_band_bins(i, bands, n, sample_rate, fmax)));
    }
    return levels;
}

}  // namespace tavro
