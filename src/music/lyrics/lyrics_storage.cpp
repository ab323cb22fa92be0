#include "music/lyrics/lyrics_storage.h"

#include <mutex>
#include <variant>

#include "base/errors.h"
#include "base/paths.h"
#include "music/lyrics/lyrics_limits.h"
#include "music/lyrics/sidecar_lyrics.h"
#include "music/lyrics/song_save_lock.h"
#include "music/tags/lyrics_tag_writer.h"
#include "music/tags/tag_pickers.h"
#include "music/tags/tag_reader.h"

namespace tavro::lyrics {

namespace {

// Pictures change neither which item holds the lyrics nor what is written back (the writer
// edits TagLib's own tag), so they are not read.
constexpr bool kReadPictures = false;

}  // namespace

LoadedLyrics load_song_lyrics(const std::string& song_path) {
    auto read = tags::read_tagged_file(song_path, kReadPictures);
    if (const auto* file = std::get_if<tags::FileTags>(&read)) {
        // A tag item above the limit is no lyrics, as a side file above it is no side file.
        auto found = tags::read_embedded_lyrics(*file);
        if (found && found->text.size() <= kMaxLyricsTextBytes) {
            return {std::move(found->text), LyricsStorageSource::Embedded, std::nullopt};
        }
    }
    if (auto side = read_sidecar_lyrics(song_path)) {
        return {std::move(side->text), LyricsStorageSource::Sidecar, std::move(side->path)};
    }
    return {};
}

std::string load_song_lyrics_text(const std::string& song_path) {
    return load_song_lyrics(song_path).text;
}

std::string write_embedded_lyrics(const std::string& song_path, std::string_view lyrics) {
    {
        auto lock = song_save_lock(normalize_path(song_path));
        std::lock_guard guard(*lock);
        auto read = tags::read_tagged_file(song_path, kReadPictures);
        if (const auto* error = std::get_if<tags::TagReadError>(&read)) {
            throw CommandError(error->message);
        }
        const auto& file = std::get<tags::FileTags>(read);
        if (auto error = tags::write_lyrics_into_tag(song_path, file,
                                                     tags::read_embedded_lyrics(file), lyrics)) {
            throw CommandError(*error);
        }
    }
    return normalize_path(song_path);
}

}  // namespace tavro::lyrics
