// The song list as the page receives it: each row encoded straight into the blocks the reply
// is sent from, as it is read.
#include <algorithm>

#include "base/huge_pages.h"
#include "music/library_song.h"
#include "music/library_song_json.h"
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
        append_library_song_json(block, c);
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
