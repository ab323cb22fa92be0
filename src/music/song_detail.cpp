/*
 * Builds the details of one audio file in three steps, each completing or overriding the one
 * before: the stored row, the size on disk, then the tags. The database is asked with the
 * normalized path, the file system with the path as given. A step that finds nothing leaves its
 * fields as they are.
 */
#include "music/song_detail.h"

#include <sys/stat.h>

#include <variant>

#include "base/ascii.h"
#include "base/paths.h"
#include "music/tags/tag_pickers.h"
#include "music/tags/tag_reader.h"
#include "support/icu/unicode_text.h"

namespace tavro {

namespace {

// Text that is not blank comes back untrimmed.
std::optional<std::string> unless_blank(std::optional<std::string> text) {
    if (text && trim_unicode_whitespace_view(*text).empty()) return std::nullopt;
    return text;
}

// The text after the last dot of the path's file name; none without a dot, or when the only
// dot leads the name.
std::optional<std::string> file_extension(const std::string& path) {
    auto name = path_last_component(path);
    if (!name) return std::nullopt;
    // The name a.b.flac gives flac; a name ending in its dot gives an empty text, not none.
    const auto dot = name->rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name->substr(dot + 1);
}

void read_stored_row(DbState& db, SongDetail& detail) {
    db.with([&](sql::Connection& c) {
        auto st =
            c.prepare("SELECT container, codec, file_size FROM songs WHERE path = ?1 LIMIT 1");
        st.bind(1, std::string_view(detail.path));
        if (!st.step()) return;
        detail.container = unless_blank(st.read_text(0));
        detail.codec = unless_blank(st.read_text(1));
        // A negative size has no meaning in the unsigned field, so it counts as missing.
        if (auto size = st.read_int(2); size && *size >= 0) {
            detail.file_size = static_cast<std::uint64_t>(*size);
        }
    });
}

}  // namespace

SongDetail get_song_detail(DbState& db, const std::string& path) {
    SongDetail detail;
    detail.path = normalize_path(path);
    read_stored_row(db, detail);

    struct stat st {};
    // The size on disk wins over the stored one, which stays only when stat fails.
    if (::stat(path.c_str(), &st) == 0) detail.file_size = static_cast<std::uint64_t>(st.st_size);

    // Pictures play no part in the details.
    auto read = tags::read_tagged_file(path, false);
    if (auto* file = std::get_if<tags::FileTags>(&read)) {
        auto fields = tags::read_detail_tag_fields(*file);
        detail.genre = std::move(fields.genre);
        detail.year = std::move(fields.year);
        detail.track_number = std::move(fields.track_number);
        detail.disc_number = std::move(fields.disc_number);
        detail.comment = std::move(fields.comment);
        // Reached only when the tags could be read: Song.FLAC without a stored container gives
        // flac.
        if (!detail.container) {
            if (auto ext = file_extension(path)) detail.container = ascii_lower(*ext);
        }
    }
    return detail;
}

}  // namespace tavro
