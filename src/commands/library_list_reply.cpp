#include "commands/library_list_reply.h"

#include <optional>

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

Reply library_song_list_reply(DbState& db, const std::filesystem::path& data_dir,
                              const std::string& held_version) {
    std::string version;
    std::optional<sql::Connection> reader;
    std::optional<Reply> here;
    db.with([&](sql::Connection& c) {
        version = library_version(c);
        if (!held_version.empty() && held_version == version) return;
        try {
            reader.emplace(open_library_reader(data_dir));
            // A read transaction's snapshot begins at its first read: taken while no write
            // of ours can come between, it holds exactly what the version names.
            reader->exec("BEGIN");
            reader->prepare("SELECT 1 FROM songs LIMIT 1").next_row();
        } catch (const std::exception&) {
            // No reader to be had (no descriptor left, say): the list is read here instead.
            reader.reset();
            here = library_song_list_reply(c, held_version);
        }
    });
    if (here) return std::move(*here);
    if (!reader) return Reply::same_as(version);
    Reply r = Reply::streamed(load_library_song_list(*reader));
    reader->exec("COMMIT");
    r.version = std::move(version);
    return r;
}

}  // namespace tavro
