/*
 * Encodes one library song as a JSON object appended to the caller's string. Both public overloads
 * pass their argument to one template, which fixes the keys and their order; overload resolution
 * on each field's type then picks the helper that quotes it, formats it or writes null. No comma
 * state is carried between fields: the id opens the object, and each later key brings its own
 * leading comma.
 */
#include "music/library_song_json.h"

#include <charconv>
#include <type_traits>

#include "base/json_string_list.h"
#include "base/json_writer.h"

namespace tavro {

namespace {

// Writes a song's fields in the list's key order; the overloads below take each field in
// either form (owned by a record, or a view of the stored row).
class SongText {
  public:
    explicit SongText(std::string& out) : out_(out) {}

    template <class Song>
    void write(const Song& s) {
        out_ += "{\"id\":";
        number_or_null(s.id);
        key_text("name", s.name);
        key_text("title", s.title);
        key_text("path", s.path);
        key_text("artist", s.artist);
        out_ += ",\"artist_names\":";
        names(s.artist_names);
        out_ += ",\"effective_artist_names\":";
        names(s.effective_artist_names);
        key_text("album", s.album);
        key_text("album_artist", s.album_artist);
        key_text("album_key", s.album_key);
        out_ += s.is_various_artists_album ? ",\"is_various_artists_album\":true"
                                           : ",\"is_various_artists_album\":false";
        out_ += s.collapse_artist_credits ? ",\"collapse_artist_credits\":true"
                                          : ",\"collapse_artist_credits\":false";
        out_ += ",\"duration\":";
        number(s.duration);
        out_ += ",\"cover_thumb_path\":";
        text_or_null(s.cover_thumb_path);
        out_ += ",\"bitrate\":";
        number(s.bitrate);
        out_ += ",\"sample_rate\":";
        number(s.sample_rate);
        out_ += ",\"bit_depth\":";
        number_or_null(s.bit_depth);
        key_text("format", s.format);
        out_ += ",\"track_number\":";
        text_or_null(s.track_number);
        out_ += ",\"disc_number\":";
        text_or_null(s.disc_number);
        out_ += ",\"added_at\":";
        number_or_null(s.added_at);
        out_ += ",\"file_modified_at\":";
        number_or_null(s.file_modified_at);
        out_ += ",\"codec\":";
        text_or_null(s.codec);
        out_ += ",\"container\":";
        text_or_null(s.container);
        out_ += '}';
    }

  private:
    template <class N>
    void number(N n) {
        // The longest 64-bit values, such as -9223372036854775808, take 20 characters, so the
        // conversion cannot run out of room and its error code needs no check.
        char buf[24];
        std::to_chars_result r;
        if constexpr (std::is_signed_v<N>) {
            r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(n));
        } else {
            r = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(n));
        }
        out_.append(buf, r.ptr);
    }
    // Only an absent value gives null; a stored 0 is written as 0.
    template <class N>
    void number_or_null(const std::optional<N>& n) {
        if (n) {
            number(*n);
        } else {
            out_ += "null";
        }
    }

    // The key goes out unescaped, so it must be a plain literal; only the text is escaped.
    void key_text(std::string_view key, std::string_view text) {
        out_ += ",\"";
        out_ += key;
        out_ += "\":";
        JsonWriter::append_string(out_, text);
    }
    // Without this form a std::string would convert equally well to a view and to ColumnText, and
    // the call would be ambiguous.
    void key_text(std::string_view key, const std::string& text) {
        key_text(key, std::string_view(text));
    }
    // A text column left empty in the database is written as the empty text.
    void key_text(std::string_view key, ColumnText text) { key_text(key, text.value_or("")); }

    // Missing and empty stay apart here: a missing text gives null and an empty one "", whereas
    // key_text writes "" for both.
    template <class Text>
    void text_or_null(const std::optional<Text>& t) {
        if (t) {
            JsonWriter::append_string(out_, *t);
        } else {
            out_ += "null";
        }
    }

    void names(const std::vector<std::string>& list) {
        out_ += '[';
        bool first = true;
        for (const auto& name : list) {
            if (!first) out_ += ',';
            first = false;
            JsonWriter::append_string(out_, name);
        }
        out_ += ']';
    }
    // A stored list already in the writer's own form goes out as it stands.
    void names(ColumnText t) {
        if (t && is_plain_string_list(*t)) {
            out_ += *t;
            return;
        }
        // A NULL column comes here too; it decodes to no names and is written as [].
        names(decode_artist_names_json(t ? std::optional<std::string>(*t) : std::nullopt));
    }

    std::string& out_;
};

}  // namespace

void append_library_song_json(std::string& out, const LibrarySong& s) {
    SongText(out).write(s);
}

// The texts in s are views of the current row, so this must run before the statement steps on.
void append_library_song_json(std::string& out, const LibrarySongColumns& s) {
    SongText(out).write(s);
}

}  // namespace tavro
