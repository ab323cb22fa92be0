/*
 * Loads the songs into a vector of candidates plus three hash maps from key to position in that
 * vector, and resolves an identity by going from key to position to a copy of the candidate. The
 * maps are filled after all rows are read, and their positions hold only while the vector keeps
 * its order. A key met twice is marked as shared, so ambiguity gives no match rather than an
 * arbitrary one.
 */
#include "statistics/library_identity_index.h"

#include <algorithm>

namespace tavro {

void IdentityKeyMap::add(std::string key, std::int32_t candidate) {
    // try_emplace leaves an existing entry alone, so the second add has to overwrite it. Adding a
    // key with 4 and then 9 stores 4, then -1, and further adds keep it at -1.
    auto [it, inserted] = songs_.try_emplace(std::move(key), candidate);
    if (!inserted) it->second = kShared;
}

std::optional<std::int32_t> IdentityKeyMap::unique(const std::string& key) const {
    auto it = songs_.find(key);
    // kShared must not leave the map: the caller uses the result as a vector index.
    if (it == songs_.end() || it->second == kShared) return std::nullopt;
    return it->second;
}

LibraryIdentityIndex load_library_identity_index(sql::Connection& conn) {
    auto st = conn.prepare("SELECT path, title, artist, album, duration, track_number FROM songs");
    LibraryIdentityIndex index;
    std::vector<IdentityWords> words_of;
    while (st.next_row()) {
        try {
            auto path = st.read_text_required(0);
            auto title = st.read_text(1).value_or("");
            auto artist = st.read_text(2).value_or("");
            auto album = st.read_text(3).value_or("");
            auto seconds = std::max<std::int64_t>(st.read_int(4).value_or(0), 0);
            auto track = parse_track_number(st.read_text(5));
            // Clamped so that an absurd stored duration cannot overflow.
            auto duration_ms = std::min<std::int64_t>(seconds, INT64_MAX / 1000) * 1000;
            auto identity = build_song_identity(title, artist, album, duration_ms, track, path);
            // words_of[i] and candidates[i] must describe the same song. The column reads that can
            // throw RowError come before both pushes, so a skipped row leaves no gap.
            words_of.push_back(IdentityWords::of(identity));
            index.candidates.push_back({std::move(identity), std::move(path)});
        } catch (const sql::RowError&) {
        }
    }
    for (auto* map : {&index.strict, &index.loose, &index.title}) map->reserve(words_of.size());
    for (size_t i = 0; i < words_of.size(); ++i) {
        const auto n = static_cast<std::int32_t>(i);
        index.strict.add(words_of[i].strict_key(), n);
        index.loose.add(words_of[i].loose_key(), n);
        index.title.add(words_of[i].title_key(), n);
    }
    return index;
}

std::optional<LibraryIdentityCandidate> lookup_unique_candidate(const LibraryIdentityIndex& index,
                                                                const IdentityKeyMap& map,
                                                                const std::string& key) {
    auto n = map.unique(key);
    if (!n) return std::nullopt;
    return index.candidates[static_cast<size_t>(*n)];
}

std::optional<LibraryIdentityCandidate> match_library_song(const LibraryIdentityIndex& index,
                                                           const SongIdentity& identity) {
    auto words = IdentityWords::of(identity);
    // A tier fails when its key is absent and also when it is shared; either way the next one is
    // tried.
    if (auto c = lookup_unique_candidate(index, index.strict, words.strict_key())) return c;
    if (auto c = lookup_unique_candidate(index, index.loose, words.loose_key())) return c;
    return lookup_unique_candidate(index, index.title, words.title_key());
}

}  // namespace tavro
