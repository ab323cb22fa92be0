// The song list as the page receives it: each row encoded straight into the blocks the reply
// is sent from, as it is read.
#include <algorithm>
#include <charconv>
#include <type_traits>

#include "base/huge_pages.h"
#include "base/json_string_list.h"
#include "music/library_song.h"
#include "music/library_song_rows.h"

namespace tavro {

namespace {

// Row texts are gathered in blocks of about this size, so the list never moves as it grows;
// large enough for whole huge pages inside each.
constexpr std::size_t kBlockSize = 8 << 20;

// Room enough for any row of these columns: an escaped byte takes at most six (the
// replacement character for a broken one three), the name and each list item come from the
// stored texts, and the keys and numbers stay under the fixed part.
std::size_t row_size_bound(const LibrarySongColumns& s) {
    std::size_t text = 2 * s.path.size();
    for (const ColumnText* t : {&s.title, &s.artist, &s.artist_names, &s.effective_artist_names,
                                &s.album, &s.album_artist, &s.album_key, &s.cover_thumb_path,
                                &s.format, &s.track_number, &s.disc_number}) {
        if (*t) text += (*t)->size();
    }
    return 6 * text + 1024;
}

// The row's text, the same as LibrarySong::write_json writes for the record of these columns.
class RowText {
  public:
    explicit RowText(std::string& out) : out_(out) {}

    void write(const LibrarySongColumns& s) {
        out_ += "{\"id\":";
        number_or_null(s.id);
        key_text("name", s.name);
        key_text("title", s.title.value_or(""));
        key_text("path", s.path);
        key_text("artist", s.artist.value_or(""));
        out_ += ",\"artist_names\":";
        names(s.artist_names);
        out_ += ",\"effective_artist_names\":";
        names(s.effective_artist_names);
        key_text("album", s.album.value_or(""));
        key_text("album_artist", s.album_artist.value_or(""));
        key_text("album_key", s.album_key.value_or(""));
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
        key_text("format", s.format.value_or(""));
        out_ += ",\"track_number\":";
        text_or_null(s.track_number);
        out_ += ",\"disc_number\":";
        text_or_null(s.disc_number);
        out_ += ",\"added_at\":";
        number_or_null(s.added_at);
        out_ += ",\"file_modified_at\":";
        number_or_null(s.file_modified_at);
        out_ += '}';
    }

  private:
    template <class N>
    void number(N n) {
        char buf[24];
        std::to_chars_result r;
        if constexpr (std::is_signed_v<N>) {
            r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(n));
        } else {
            r = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(n));
        }
        out_.append(buf, r.ptr);
    }
    template <class N>
    void number_or_null(const std::optional<N>& n) {
        if (n) {
            number(*n);
        } else {
            out_ += "null";
        }
    }
    void key_text(std::string_view key, std::string_view text) {
        out_ += ",\"";
        out_ += key;
        out_ += "\":";
        JsonWriter::append_string(out_, text);
    }
    void text_or_null(ColumnText t) {
        if (t) {
            JsonWriter::append_string(out_, *t);
        } else {
            out_ += "null";
        }
    }
    // A stored list already in the writer's own form goes out as it stands.
    void names(ColumnText t) {
        if (t && is_plain_string_list(*t)) {
            out_ += *t;
            return;
        }
        out_ += '[';
        bool first = true;
        for (const auto& name :
             decode_artist_names_json(t ? std::optional<std::string>(*t) : std::nullopt)) {
            if (!first) out_ += ',';
            first = false;
            JsonWriter::append_string(out_, name);
        }
        out_ += ']';
    }

    std::string& out_;
};

}  // namespace

void LibrarySongList::write_json(JsonWriter& w) const {
    w.begin_array();
    for (const auto& r : rows_) {
        if (w.failed()) break;
        w.raw(std::string_view(blocks_[r.block]).substr(r.offset, r.length));
    }
    w.end_array();
}

LibrarySongList load_library_song_list(sql::Connection& conn) {
    LibrarySongList list;
    std::vector<LibrarySongList::Row> read;  // in reading order
    FileNameOrder order;
    auto st = conn.prepare(kLibrarySongsQuery);
    while (st.next_row()) {
        LibrarySongColumns c;
        try {
            c = read_library_song_columns(st);
        } catch (const sql::RowError&) {
            continue;  // left out, as read_rows does
        }
        // A row never outgrows its block, so no block is ever moved.
        const std::size_t bound = row_size_bound(c);
        if (list.blocks_.empty() ||
            list.blocks_.back().capacity() - list.blocks_.back().size() < bound) {
            auto& fresh = list.blocks_.emplace_back();
            fresh.reserve(std::max(kBlockSize, bound));
            prefer_huge_pages(fresh.data(), fresh.capacity());
        }
        auto& block = list.blocks_.back();
        const std::size_t start = block.size();
        RowText(block).write(c);
        read.push_back({static_cast<std::uint32_t>(list.blocks_.size() - 1),
                        static_cast<std::uint32_t>(start),
                        static_cast<std::uint32_t>(block.size() - start)});
        order.add(c.name);
    }
    auto positions = order.take_order();
    list.rows_.reserve(positions.size());
    for (auto i : positions) list.rows_.push_back(read[i]);
    return list;
}

}  // namespace tavro
