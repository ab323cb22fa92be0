/*
 * Decides which artist an album is filed under and writes that into its songs. Songs are grouped
 * by parent folder and album title, decide looks at a whole group at once, and its one answer is
 * then applied to each song in the group. The decision rests on album artist tags first and on the
 * spread of leading artists second. The helpers split artist texts and build the normalized keys.
 */
#include "music/album_grouping.h"

#include <map>
#include <unordered_map>
#include <unordered_set>

#include "support/icu/unicode_text.h"
#include "support/pcre2/pcre2.h"

namespace tavro {

namespace {

// Compiled once, on first use. The word with needs white space on both sides, so a name like
// Withered is not cut.
const pcre::Regex& artist_split_regex() {
    static const pcre::Regex re("(?i)[;,&/]|feat\\.|\\s+with\\s+");
    return re;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

// Purely textual: /m/x/a.mp3 gives /m/x, /a.mp3 gives / and a.mp3 gives an empty text.
std::string parent_text(std::string_view path) {
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

// Spellings that differ only in case count as one name.
std::size_t distinct_count(const std::vector<std::string>& names) {
    std::unordered_set<std::string> seen;
    for (const auto& n : names) seen.insert(unicode_lower(n));
    return seen.size();
}

// The flags are independent: an album with a single tagged album artist and six or more leading
// artists has collapse set but various unset.
struct Decision {
    std::string album_artist;
    bool various = false;
    bool collapse = false;
};

// The group must not be empty, since the last return reads its first entry. Here p is the number
// of distinct leading artists and n the number of songs.
Decision decide(const std::vector<SongRecord*>& group) {
    std::vector<std::string> explicit_artists;
    std::vector<std::string> primaries;
    // A song read back from the library carries the album artist a former grouping gave it;
    // taken for a tag, it would turn its album from various artists into one of that name.
    bool grouped_before = false;
    for (const SongRecord* s : group) {
        std::string aa = trim_unicode_whitespace(s->album_artist);
        if (s->is_various_artists_album && aa == kVariousArtists) {
            grouped_before = true;
        } else if (!aa.empty() && !ascii_iequals(aa, s->artist)) {
            // An album artist that merely repeats the song's own artist says nothing about the
            // album, so it is not counted as explicit.
            explicit_artists.push_back(aa);
        }
        primaries.push_back(s->artist_names.empty() ? s->artist : s->artist_names.front());
    }
    const std::size_t p = distinct_count(primaries);
    const std::size_t n = group.size();
    const std::string various(kVariousArtists);
    // Such an album of a few artists with repeats was made by album artist tags that the
    // library no longer holds: it stays one of various artists.
    if (grouped_before && explicit_artists.empty() && p >= 2 && p < n && p < 6)
        return {various, true, false};
    // Tags outrank the counts below. Differing tags mean various artists only if the leading
    // artists differ too; otherwise the first tag in group order wins.
    if (!explicit_artists.empty()) {
        if (distinct_count(explicit_artists) >= 2 && p >= 2) return {various, true, p >= 6};
        return {explicit_artists.front(), false, p >= 6};
    }
    if (p >= 6) return {various, true, true};
    if (p >= 2) {
        // No leading artist repeats, as with three songs by three artists, so none can stand for
        // the album.
        if (p == n) return {various, true, false};
        std::map<std::string, std::size_t> counts;  // byte-wise order breaks ties
        for (const auto& name : primaries) ++counts[name];
        // Points at a key of counts, which stays valid because the map no longer changes. For
        // leads A, A, B the answer is A; for A, A, B, B the strict comparison keeps A, the first
        // in order.
        const std::string* best = nullptr;
        std::size_t best_count = 0;
        for (const auto& [name, count] : counts) {
            if (count > best_count) best = &name, best_count = count;
        }
        return {*best, false, false};
    }
    return {primaries.front(), false, false};
}

}  // namespace

// Keeps the first spelling of a repeated name: "A; a & B" gives A and B. A text of separators
// alone, such as "&", is kept whole, and a blank one gives an empty list.
std::vector<std::string> split_artist_names(std::string_view artist) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const auto& piece : artist_split_regex().split(artist)) {
        std::string name = trim_unicode_whitespace(piece);
        if (name.empty()) continue;
        if (seen.insert(unicode_lower(name)).second) names.push_back(std::move(name));
    }
    if (names.empty()) {
        std::string whole = trim_unicode_whitespace(artist);
        if (!whole.empty()) names.push_back(std::move(whole));
    }
    return names;
}

// The fallback is lowered as well, so a blank album artist and a literal Various Artists yield the
// same key.
std::string normalize_key_text(std::string_view text, std::string_view fallback) {
    std::string trimmed = trim_unicode_whitespace(text);
    return ascii_lower(trimmed.empty() ? fallback : std::string_view(trimmed));
}

std::string build_album_key(std::string_view album, std::string_view album_artist) {
    return normalize_key_text(album, kUnknownAlbum) +
           "::" + normalize_key_text(album_artist, kVariousArtists);
}

// The groups hold pointers into songs, so the vector must not grow or be reordered during the
// call.
std::vector<std::size_t> assign_album_groups(std::vector<SongRecord>& songs) {
    std::unordered_map<std::string, std::vector<SongRecord*>> groups;
    for (auto& s : songs) {
        groups[parent_text(s.path) + "::" + normalize_key_text(s.album, kUnknownAlbum)].push_back(
            &s);
    }
    std::vector<std::size_t> changed;
    for (auto& [key, group] : groups) {
        Decision d = decide(group);
        for (SongRecord* s : group) {
            // The key leaves out the folder: equal titles and album artists in two folders share a
            // key although they were decided separately.
            std::string album_key = build_album_key(s->album, d.album_artist);
            const bool same_credits = d.collapse
                                          ? s->effective_artist_names.size() == 1 &&
                                                s->effective_artist_names.front() == kVariousArtists
                                          : s->effective_artist_names == s->artist_names;
            // The comparison has to come before the assignments below, which overwrite the old
            // values.
            if (!same_credits || s->album_artist != d.album_artist || s->album_key != album_key ||
                s->is_various_artists_album != d.various ||
                s->collapse_artist_credits != d.collapse) {
                changed.push_back(static_cast<std::size_t>(s - songs.data()));
            }
            s->album_artist = d.album_artist;
            s->album_key = std::move(album_key);
            s->is_various_artists_album = d.various;
            s->collapse_artist_credits = d.collapse;
            if (same_credits) continue;
            if (d.collapse) {
                s->effective_artist_names = {std::string(kVariousArtists)};
            } else {
                s->effective_artist_names = s->artist_names;
            }
        }
    }
    return changed;
}

}  // namespace tavro
