/*
 * Computes forward complex FFTs of one fixed length, with a kissfft plan made once and reused by
 * run().
 */
#include "support/kissfft/fft.h"

#include <new>

#include <kiss_fft.h>

namespace tavro::kissfft {

// run() casts between the two types in place, so their sizes must agree.
static_assert(sizeof(kiss_fft_cpx) == sizeof(std::complex<float>));

ForwardFft::ForwardFft(size_t n)
    : n_(n), cfg_(kiss_fft_alloc(static_cast<int>(n), 0, nullptr, nullptr)) {
    if (!cfg_) throw std::bad_alloc();
}

ForwardFft::~ForwardFft() {
    kiss_fft_free(cfg_);
}

void ForwardFft::run(const std::complex<float>* in, std::complex<float>* out) const {
    kiss_fft(static_cast<kiss_fft_cfg>(cfg_), reinterpret_cast<const kiss_fft_cpx*>(in),
             reinterpret_cast<kiss_fft_cpx*>(out));
}

}  // namespace tavro::kissfft
