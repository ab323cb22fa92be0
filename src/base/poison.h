#pragma once
// A mutex that is poisoned for good when a holder leaves by an escaping exception.
#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "base/errors.h"

namespace tavro {

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

class PoisonedLock : public CommandError {
  public:
    PoisonedLock() : CommandError(kPoisonedLockText) {}
};

template <class T>
class Poisonable {
  public:
    class Guard {
      public:
        Guard(Poisonable& owner)
            : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)),
              lock_(std::move(other.lock_)),
              exceptions_(other.exceptions_) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
        }
        T& operator*() { return owner_->value_; }
        T* operator->() { return &owner_->value_; }

      private:
        Poisonable* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    template <class... Args>
    explicit Poisonable(Args&&... args) : value_(std::forward<Args>(args)...) {}

    // Throws PoisonedLock when poisoned.
    Guard lock() {
        Guard g(*this);
        if (poisoned_) throw PoisonedLock();
        return g;
    }
    // Runs f with the value locked. An ordinary CommandError thrown by f is rethrown after
    // the lock is released, so it does not poison; any other exception does.
    template <class F>
    decltype(auto) with(F&& f) {
        std::exception_ptr error;
        {
            Guard g = lock();
            try {
                return std::forward<F>(f)(*g);
            } catch (const CommandError&) {
                error = std::current_exception();
            }
        }
        std::rethrow_exception(error);
    }

    bool poisoned() {
        std::lock_guard l(mutex_);
        return poisoned_;
    }

  private:
    std::mutex mutex_;
    bool poisoned_ = false;  // written and read under mutex_
    T value_;
};

}  // namespace tavro
