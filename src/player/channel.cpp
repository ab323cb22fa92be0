/*
 * Carries player commands from senders to a receiver through a queue under one mutex, with a
 * closed flag for each end. Closing the receiver discards what is queued and makes send() return
 * false; closing the sender still lets the queued commands be received.
 */
#include "player/types.h"

namespace tavro {

bool PlayerChannel::send(PlayerCommand cmd) {
    {
        std::lock_guard lock(mutex_);
        if (receiver_closed_) return false;
        queue_.push_back(std::move(cmd));
    }
    cv_.notify_one();
    return true;
}

std::optional<PlayerCommand> PlayerChannel::recv_timeout(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, timeout, [this] { return !queue_.empty() || sender_closed_; }))
        return std::nullopt;
    // Woken by close_sender() with nothing left: the same nullopt as a timeout, which
    // senders_gone() tells apart.
    if (queue_.empty()) return std::nullopt;
    auto cmd = std::move(queue_.front());
    queue_.pop_front();
    return cmd;
}

void PlayerChannel::close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_closed_ = true;
    queue_.clear();
}

void PlayerChannel::close_sender() {
    {
        std::lock_guard lock(mutex_);
        sender_closed_ = true;
    }
    cv_.notify_all();
}

bool PlayerChannel::senders_gone() {
    std::lock_guard lock(mutex_);
    return sender_closed_ && queue_.empty();
}

void send_player_command(PlayerState& state, PlayerCommand cmd) {
    state.command_tx->with([&](std::shared_ptr<PlayerChannel>& tx) {
        if (!tx->send(std::move(cmd))) throw CommandError(kClosedChannelText);
    });
}

}  // namespace tavro
