#include "host/page_reloads.h"

#include <algorithm>

namespace tavro {

std::chrono::milliseconds PageReloads::ended(Clock::time_point now) {
    if (in_a_row_ > 0 && now - loaded_ >= kStable) in_a_row_ = 0;
    std::chrono::milliseconds wait{0};
    if (in_a_row_ > 0) {
        // 1 s, 2 s, 4 s, ... : the shift stops before it could overflow.
        auto doubled = kFirstWait * (1LL << std::min(in_a_row_ - 1, 16));
        wait = std::min<std::chrono::milliseconds>(doubled, kLongestWait);
    }
    ++in_a_row_;
    loaded_ = now + wait;
    return wait;
}

}  // namespace tavro
