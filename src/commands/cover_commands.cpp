// Cover-art commands.
#include "commands/register.h"
#include "database/database.h"
#include "music/covers.h"

namespace tavro {

void register_cover_commands(CommandTable& t) {
    t.job("get_song_cover", [](Invocation& inv) {
        inv.arg<std::string>("path");
        inv.state<CoverSemaphore>("semaphore");
        return pending_job(inv);
    });
    t.job("get_song_cover_thumbnail", [](Invocation& inv) {
        inv.arg<std::string>("path");
        inv.state<ThumbnailSemaphore>("semaphore");
        inv.state<DbState>("dbState");
        return pending_job(inv);
    });
    t.sync("clear_cover_cache", [](Invocation& inv) -> Reply { not_available(inv); });
}

}  // namespace tavro
