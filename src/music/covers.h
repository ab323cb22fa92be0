#pragma once
// The cover-art cache.
#include "host/runtime.h"

namespace tavro {

// Bound concurrent cover work: two thumbnail jobs and two full-cover jobs.
struct ThumbnailSemaphore : Semaphore {
    ThumbnailSemaphore() : Semaphore(2) {}
};
struct CoverSemaphore : Semaphore {
    CoverSemaphore() : Semaphore(2) {}
};

}  // namespace tavro
