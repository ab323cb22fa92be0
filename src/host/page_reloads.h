#pragma once
// When a page whose web process ended loads again. A page that ends again soon after it was
// loaded again (an engine that cannot start: no usable GL, a process killed each time) waits
// twice as long each time, up to a minute, instead of starting a process again and again at
// full speed; a page that lived a while loads again at once.
#include <chrono>

namespace tavro {

class PageReloads {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kStable{30};
    static constexpr std::chrono::milliseconds kFirstWait{1000};
    static constexpr std::chrono::milliseconds kLongestWait{60000};

    // The page's process ended at `now`: how long to wait before loading it again.
    std::chrono::milliseconds ended(Clock::time_point now);

  private:
    int in_a_row_ = 0;
    Clock::time_point loaded_{};
};

}  // namespace tavro
