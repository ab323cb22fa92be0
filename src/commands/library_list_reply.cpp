#include "commands/library_list_reply.h"

#include "database/library_version.h"
#include "music/library_song.h"

namespace tavro {

Reply library_song_list_reply(sql::Connection& conn, const std::string& held_version) {
    std::string version = library_version(conn);
    if (!held_version.empty() && held_version == version) return Reply::same_as(version);
    Reply r = Reply::streamed(load_library_song_list(conn));
    r.version = std::move(version);
    return r;
}

}  // namespace tavro
