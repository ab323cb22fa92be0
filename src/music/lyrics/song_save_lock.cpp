#include "music/lyrics/song_save_lock.h"

#include <map>

namespace tavro::lyrics {

std::shared_ptr<std::mutex> song_save_lock(const std::string& normalized_song_path) {
    static std::mutex registry_mutex;
    static std::map<std::string, std::weak_ptr<std::mutex>> registry;
    std::lock_guard guard(registry_mutex);
    // Locks no save holds any more are dropped, so the registry stays as small as the saves
    // running at once.
    for (auto it = registry.begin(); it != registry.end();) {
        it = it->second.expired() ? registry.erase(it) : std::next(it);
    }
    auto& slot = registry[normalized_song_path];
    auto lock = slot.lock();
    if (!lock) {
        lock = std::make_shared<std::mutex>();
        slot = lock;
    }
    return lock;
}

}  // namespace tavro::lyrics
