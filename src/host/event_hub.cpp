/*
 * Fans each event out to the queues of the matching open streams, where reader threads collect
 * them. The hub's mutex guards the list and the ids, each stream's own mutex its queue and closed
 * flag. emit takes the hub's lock first and a stream's inside it, so no code may nest them the
 * other way round; wait takes the stream's alone, so a sleeping reader does not hold up the hub.
 */
#include "host/event_hub.h"

#include <algorithm>

#include "base/json_writer.h"

namespace tavro {

std::shared_ptr<EventHub::Stream> EventHub::open(const std::string& label, std::size_t limit) {
    auto s = std::make_shared<Stream>();
    s->label = label;
    std::lock_guard lock(mutex_);
    if (streams_.size() >= limit) return nullptr;
    s->id = next_id_++;
    streams_.push_back(s);
    return s;
}

void EventHub::close(const std::shared_ptr<Stream>& stream) {
    {
        std::lock_guard lock(mutex_);
        streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
    }
    std::lock_guard lock(stream->mutex);
    stream->closed = true;
    stream->cv.notify_all();
}

void EventHub::close_all() {
    std::vector<std::shared_ptr<Stream>> all;
    {
        std::lock_guard lock(mutex_);
        // The swap empties the hub in one step. A later close() of one of these streams finds
        // nothing to erase and just sets the flag again.
        all.swap(streams_);
    }
    for (auto& s : all) {
        std::lock_guard lock(s->mutex);
        s->closed = true;
        s->cv.notify_all();
    }
}

void EventHub::emit(const std::optional<std::string>& target, const std::string& event,
                    std::string_view payload_json) {
    std::string message = "{\"event\":";
    JsonWriter::append_string(message, event);
    message += ",\"payload\":";
    const std::size_t payload_at = message.size();
    message.reserve(payload_at + payload_json.size() + 1);
    message += payload_json;
    message += "}";
    // A payload as the page wrote it may hold line breaks, which would end the stream's data
    // line; outside strings, where JSON allows no raw ones, they are only white space.
    for (std::size_t i = message.find_first_of("\r\n", payload_at); i != std::string::npos;
         i = message.find_first_of("\r\n", i + 1))
        message[i] = ' ';
    auto shared = std::make_shared<const std::string>(std::move(message));
    std::lock_guard lock(mutex_);
    for (auto& s : streams_) {
        // No target means every stream; several streams of one label each get the event.
        if (target && s->label != *target) continue;
        std::lock_guard slock(s->mutex);
        s->queue.push_back(shared);
        s->cv.notify_all();
    }
}

std::vector<std::shared_ptr<const std::string>> EventHub::wait(Stream& s,
                                                               std::chrono::milliseconds timeout) {
    std::unique_lock lock(s.mutex);
    // Returns at once when events are queued already, and events queued before a close are still
    // handed out.
    s.cv.wait_for(lock, timeout, [&] { return s.closed || !s.queue.empty(); });
    std::vector<std::shared_ptr<const std::string>> out(std::make_move_iterator(s.queue.begin()),
                                                        std::make_move_iterator(s.queue.end()));
    s.queue.clear();
    return out;
}

}  // namespace tavro
