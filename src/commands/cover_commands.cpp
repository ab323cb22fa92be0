// Cover-art commands.
#include "commands/register.h"
#include "database/database.h"
#include "music/covers.h"
#include "music/covers_build.h"
#include "music/covers_jobs.h"
#include "music/covers_prune.h"
#include "music/covers_store.h"

namespace tavro {

// The two cover jobs take their arguments and state out of the invocation first and return a
// closure that holds them by value. The App is held as a bare pointer, so it must outlive the job.
void register_cover_commands(CommandTable& t) {
    t.job("get_song_cover", [](Invocation& inv) -> Job {
        auto path = inv.path_arg("path");
        auto semaphore = inv.state<CoverSemaphore>("semaphore");
        App* app = &inv.app();
        return [path, semaphore, app]() {
            // The callback refers to the closure's own captures, so it may be called only while
            // this closure is running and still exists.
            return Reply::value(run_cover_job(
                *semaphore, [&] { return get_or_create_full_cover(path, covers_dir(*app)); }));
        };
    });
    t.job("get_song_cover_thumbnail", [](Invocation& inv) -> Job {
        auto path = inv.path_arg("path");
        auto semaphore = inv.state<ThumbnailSemaphore>("semaphore");
        auto db = inv.state<DbState>("dbState");
        App* app = &inv.app();
        return [path, semaphore, db, app]() {
            return Reply::value(run_cover_job(
                *semaphore, [&] { return get_or_create_thumbnail(path, covers_dir(*app)); },
                [&](const std::string& thumb) { record_thumbnail_path(*db, thumb, path); }));
        };
    });
    t.sync("clear_cover_cache", [](Invocation& inv) -> Reply {
        // The null reply is reached only when no error came back.
        if (auto error = clear_cover_cache_dir(covers_dir(inv.app()))) throw CommandError(*error);
        return Reply::null();
    });
}

}  // namespace tavro
