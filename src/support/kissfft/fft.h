#pragma once
// KissFFT: a forward, unnormalised complex FFT of one length.
#include <complex>
#include <cstddef>

namespace tavro::kissfft {

class ForwardFft {
  public:
    explicit ForwardFft(size_t n);
    ~ForwardFft();
    ForwardFft(const ForwardFft&) = delete;
    ForwardFft& operator=(const ForwardFft&) = delete;

    size_t size() const { return n_; }
    // `in` and `out` hold size() values each and may not overlap. The plan is only read,
    // so one plan serves several threads at once.
    void run(const std::complex<float>* in, std::complex<float>* out) const;

  private:
    size_t n_;
    void* cfg_;
};

}  // namespace tavro::kissfft
