/*
 * Builds the listening statistics for a time range by one of two routes, chosen in
 * get_behavior_stats. A limited range is counted from single play events: they are scanned once,
 * their songs are looked up, and events of songs no longer in the library are dropped before
 * anything is summed. The full range reads the stored aggregates instead and matches their song
 * identities to library songs for the two song lists. The routes also differ in how they trim and
 * fold names and in what they take for a day.
 */
#include "statistics/behavior_stats.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/ascii.h"
#include "statistics/library_identity_index.h"
#include "statistics/local_time.h"
#include "statistics/play_aggregation.h"
#include "statistics/stat_tables.h"
#include "support/icu/unicode_text.h"

namespace tavro {

namespace {

constexpr size_t kTopEntries = 5;
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kWeek = 7 * kDay;

// One event's played_seconds as SQL's SUM() sees it.
struct EventSeconds {
    enum Kind : std::uint8_t { Null, Integer, Other };
    // Has a meaning just when kind is Integer; the other kinds leave it at 0.
    std::int64_t value = 0;
    Kind kind = Null;

    static EventSeconds read(const sql::Statement& st, int col) {
        switch (st.type(col)) {
            case sql::ColumnType::Null:
                return {};
            case sql::ColumnType::Integer:
                return {st.int64(col), Integer};
            default:
                return {0, Other};
        }
    }
};

// A sum formed as SUM() forms it: integers add, NULLs are passed over, and any other value
// (or an overflow) leaves a sum that cannot be read as an integer.
class SecondsSum {
  public:
    void add(EventSeconds s) {
        if (s.kind == EventSeconds::Other) readable_ = false;
        // The builtin stores the wrapped result on overflow. readable_ never turns true again, so
        // value() is to be used only after readable() has said yes.
        if (s.kind == EventSeconds::Integer && __builtin_add_overflow(value_, s.value, &value_)) {
            readable_ = false;
        }
    }
    bool readable() const { return readable_; }
    std::int64_t value() const { return value_; }

  private:
    std::int64_t value_ = 0;
    bool readable_ = true;
};

struct SongRow {
    std::optional<std::string> path;    // none when unreadable
    std::optional<std::string> artist;  // none when NULL or unreadable
    std::optional<std::string> album;
};

// Starts with in_library false; look_up_songs sets it when the song's row is found. Until then
// plays and seconds stay at zero, because counting waits for that answer.
struct SongTally {
    std::int64_t song_id = 0;
    std::int64_t plays = 0;
    SecondsSum seconds;
    bool in_library = false;
    SongRow row;
};

// Events are kept in this small form because the scan cannot yet tell which songs are still in the
// library. The second pass over them does the counting.
struct WindowEvent {
    std::uint32_t song;  // index of its SongTally
    std::int8_t hour;    // -1: none
    std::int8_t day;     // window of recent_activity, -1: none
    EventSeconds seconds;
};

// SQL's TRIM(): spaces only.
std::string_view trim_spaces(std::string_view s) {
    auto start = s.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    // find_last_not_of cannot fail here, since a character other than a space was found above.
    // Tabs and other white space stay in the text.
    return s.substr(start, s.find_last_not_of(' ') - start + 1);
}

// The group of an artist or album text as the ranged statements form it: trimmed of spaces,
// and dropped when empty or, folded by SQL's LOWER (ASCII), one of the placeholders.
std::optional<std::string> ranged_group(const std::optional<std::string>& text,
                                        std::initializer_list<std::string_view> placeholders) {
    if (!text) return std::nullopt;
    auto trimmed = trim_spaces(*text);
    if (trimmed.empty()) return std::nullopt;
    // The folded text serves the comparison alone. The returned group keeps its case, so "ABBA"
    // and "Abba" are counted apart.
    auto folded = ascii_lower(trimmed);
    for (auto p : placeholders) {
        if (folded == p) return std::nullopt;
    }
    return std::string(trimmed);
}

// The most frequent groups; equal counts by name so that the answer is stable.
template <class Entry>
std::vector<Entry> top_groups(const std::unordered_map<std::string, std::int64_t>& counts) {
    std::vector<std::pair<std::string, std::int64_t>> v(counts.begin(), counts.end());
    auto n = std::min(kTopEntries, v.size());
    // Map keys are unique, so count and name together settle each comparison, and the map's
    // arbitrary order cannot show in the result.
    std::partial_sort(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n), v.end(),
                      [](const auto& a, const auto& b) {
                          return a.second != b.second ? a.second > b.second : a.first < b.first;
                      });
    std::vector<Entry> out;
    for (size_t i = 0; i < n; ++i) out.push_back({v[i].first, v[i].second});
    return out;
}

// Turns an unreadable column into none, so that one bad cell costs that text and not the whole
// answer.
std::optional<std::string> text_or_none(const sql::Statement& st, int col) {
    try {
        return st.read_text(col);
    } catch (const sql::RowError&) {
        return std::nullopt;
    }
}

// Reads each song of the window once, in id order (so the lookups walk the table forward):
// whether it is still in the library, its path for the lists and its texts for the groups.
void look_up_songs(sql::Connection& conn, std::vector<SongTally>& tallies) {
    // The pointers go into tallies, which must not grow while they are in use. Sorting them leaves
    // the tallies in place, as WindowEvent::song refers to them by index.
    std::vector<SongTally*> by_id;
    for (auto& t : tallies) by_id.push_back(&t);
    std::sort(by_id.begin(), by_id.end(),
              [](const SongTally* a, const SongTally* b) { return a->song_id < b->song_id; });
    auto st = conn.prepare("SELECT path, artist, album FROM songs WHERE id = ?1");
    for (auto* t : by_id) {
        // A statement that has been stepped must be reset before it takes a new binding.
        st.reset();
        st.bind(1, t->song_id);
        // No row means that the song has left the library; in_library stays false and its events
        // are skipped later.
        if (!st.step()) continue;
        t->in_library = true;
        t->row = {text_or_none(st, 0), text_or_none(st, 1), text_or_none(st, 2)};
    }
}

// The play events of the window, read once from the index that holds them, without a join;
// the songs are looked up afterwards, one by one. Ties in the lists fall to the lower song id.
BehaviorStats ranged_behavior_stats(sql::Connection& conn, std::int64_t start, std::int64_t now) {
    auto rows = conn.prepare(
        "SELECT song_id, played_at, played_seconds FROM play_history WHERE event = 'play' AND "
        "song_id IS NOT NULL AND played_at >= ?1");
    LocalTimeCache local(conn);
    rows.bind(1, start);
    // The start of the seven-day activity window, whatever the range: with a 30-day range, older
    // events count in the totals but in no day.
    const std::int64_t window = now - kWeek;
    std::unordered_map<std::int64_t, std::uint32_t> tally_of;
    std::vector<SongTally> tallies;
    std::vector<WindowEvent> events;
    while (rows.next_row()) {
        if (rows.type(0) != sql::ColumnType::Integer || rows.type(1) != sql::ColumnType::Integer) {
            continue;
        }
        const std::int64_t song_id = rows.int64(0), played_at = rows.int64(1);
        // The index stored for a new song is the size of tallies before the push below, so the two
        // lines belong together: the first song gets 0, the next new one 1.
        auto [it, fresh] =
            tally_of.try_emplace(song_id, static_cast<std::uint32_t>(tallies.size()));
        if (fresh) tallies.push_back({song_id, 0, {}, false, {}});
        WindowEvent e{it->second, -1, -1, EventSeconds::read(rows, 2)};
        try {
            e.hour = static_cast<std::int8_t>(local.local_hour(played_at));
        } catch (const CommandError&) {
            // No local hour for this second: the event counts everywhere but in the hours.
        }
        // Days here are 24-hour steps back from now, not calendar days. An event one hour old lies
        // 601200 s after the window's start, and 601200 / 86400 gives 6, the newest slot; one
        // exactly at the start gives 0. Events at now or later get no day.
        if (played_at >= window && (played_at - window) / kDay < 7) {
            e.day = static_cast<std::int8_t>((played_at - window) / kDay);
        }
        events.push_back(e);
    }
    look_up_songs(conn, tallies);

    BehaviorStats stats;
    SecondsSum total_seconds;
    std::array<SecondsSum, 7> day_seconds;
    for (const auto& e : events) {
        auto& tally = tallies[e.song];
        // Skips the event for the totals, hours and days alike, so the figures agree with the song
        // lists.
        if (!tally.in_library) continue;
        tally.plays += 1;
        tally.seconds.add(e.seconds);
        stats.total_plays += 1;
        total_seconds.add(e.seconds);
        if (e.hour >= 0) stats.hour_distribution[static_cast<size_t>(e.hour)] += 1;
        if (e.day >= 0) day_seconds[static_cast<size_t>(e.day)].add(e.seconds);
    }
    // One unreadable value makes the whole total 0, while the play count keeps its full number.
    stats.total_duration = total_seconds.readable() ? total_seconds.value() : 0;
    for (size_t d = 0; d < day_seconds.size(); ++d) {
        if (day_seconds[d].readable()) stats.recent_activity[d] = day_seconds[d].value();
    }

    std::vector<const SongTally*> by_plays, by_seconds;
    for (const auto& t : tallies) {
        if (!t.in_library) continue;
        by_plays.push_back(&t);
        // A song whose seconds cannot be summed is left out of the duration list but still ranks
        // by plays.
        if (t.seconds.readable()) by_seconds.push_back(&t);
    }
    // Sorts the leading entries of the list in place and turns them into results. more gives the
    // ranking value and entry builds the result.
    auto take_top = [](std::vector<const SongTally*>& list, auto more, auto entry) {
        auto n = std::min(kTopEntries, list.size());
        std::partial_sort(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(n), list.end(),
                          [&](const SongTally* a, const SongTally* b) {
                              auto ka = more(*a), kb = more(*b);
                              return ka != kb ? ka > kb : a->song_id < b->song_id;
                          });
        std::vector<TopSongEntry> out;
        for (size_t i = 0; i < n; ++i) {
            // The cut to five comes before this test, so a song without a readable path uses up
            // its place and the list comes out shorter.
            if (list[i]->row.path) out.push_back(entry(*list[i]->row.path, *list[i]));
        }
        return out;
    };
    stats.top_songs = take_top(
        by_plays, [](const SongTally& t) { return t.plays; },
        [](const std::string& path, const SongTally& t) {
            return TopSongEntry{path, t.plays, t.plays};
        });
    stats.top_songs_by_duration = take_top(
        by_seconds, [](const SongTally& t) { return t.seconds.value(); },
        [](const std::string& path, const SongTally& t) {
            return TopSongEntry{path, 0, t.seconds.value()};
        });

    std::unordered_map<std::string, std::int64_t> artists, albums;
    // Groups are weighted by plays, not by songs: two songs of one artist with 3 and 4 plays give
    // 7. The order that take_top left in by_plays has no effect on these sums.
    for (const auto* t : by_plays) {
        if (auto a =
                ranged_group(t->row.artist, {"未知", "未知歌手", "unknown", "unknown artist"})) {
            artists[*a] += t->plays;
        }
        if (auto a = ranged_group(t->row.album, {"未知", "未知专辑", "unknown", "unknown album"})) {
            albums[*a] += t->plays;
        }
    }
    stats.top_artists = top_groups<TopArtistEntry>(artists);
    stats.top_albums = top_groups<TopAlbumEntry>(albums);
    return stats;
}

// Adds up counts per exact name for the all-time lists. at maps a name to its index in entries,
// which only grows, so the indexes stay valid. unknown remembers the rejected placeholders, so
// that a repeated one is not folded and compared again.
struct NameTotals {
    std::vector<NameCount> entries;  // in the order the names first came
    std::unordered_map<std::string, size_t> at;
    std::unordered_set<std::string> unknown;

    void add(const std::string& name, std::int64_t count) {
        if (unknown.count(name)) return;
        auto it = at.find(name);
        if (it == at.end()) {
            if (is_unknown_name(name)) {
                unknown.insert(name);
                return;
            }
            it = at.emplace(name, entries.size()).first;
            entries.push_back({name, 0});
        }
        auto& total = entries[it->second].count;
        // Imported totals could pass the 64-bit range; they stop at its end.
        if (__builtin_add_overflow(total, count, &total)) {
            // An addition can overflow only when both operands have the same sign, so the sign of
            // count tells which end was passed.
            total = count > 0 ? std::numeric_limits<std::int64_t>::max()
                              : std::numeric_limits<std::int64_t>::min();
        }
    }

    template <class Entry>
    std::vector<Entry> top() const {
        struct Keyed {
            const NameCount* entry;
            std::string lower;
        };
        // Each name is folded once here and not in every comparison. The sort is stable, so names
        // equal in count and folded form keep the order in which they first came.
        std::vector<Keyed> keyed;
        for (const auto& e : entries) keyed.push_back({&e, unicode_lower(e.name)});
        std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
            if (a.entry->count != b.entry->count) return a.entry->count > b.entry->count;
            return a.lower < b.lower;
        });
        std::vector<Entry> out;
        for (size_t i = 0; i < keyed.size() && i < kTopEntries; ++i) {
            out.push_back({keyed[i].entry->name, keyed[i].entry->count});
        }
        return out;
    }
};

BehaviorStats all_time_behavior_stats(sql::Connection& conn, std::int64_t now) {
    BehaviorStats stats;
    const auto global = read_global_stats(conn);
    // The totals are taken as stored, without asking whether the songs are still in the library.
    stats.total_plays = global.total_play_count;
    // Whole seconds, with the rest cut off: 1999 ms gives 1.
    stats.total_duration = global.total_play_time_ms / 1000;

    const auto rows = read_song_stats(conn);
    const auto index = load_library_identity_index(conn);

    std::unordered_set<std::string> taken;
    // Nothing here sorts by plays: the list follows the order in which read_song_stats returns its
    // rows. Rows without a library match use up no place, and when several rows match one path the
    // first keeps it.
    for (const auto& row : rows) {
        if (stats.top_songs.size() >= kTopEntries) break;
        if (row.song_stats.play_count <= 0) continue;
        auto song = match_library_song(index, row.song_identity);
        if (!song || !taken.insert(song->path).second) continue;
        stats.top_songs.push_back(
            {song->path, row.song_stats.play_count, row.song_stats.play_count});
    }

    std::vector<const PortableSongStatsEntry*> by_time;
    for (const auto& row : rows) by_time.push_back(&row);
    // Longest time first, then more plays; full ties keep the order of rows.
    std::stable_sort(by_time.begin(), by_time.end(), [](const auto* a, const auto* b) {
        const auto &x = a->song_stats, &y = b->song_stats;
        if (x.play_time_ms != y.play_time_ms) return x.play_time_ms > y.play_time_ms;
        return x.play_count > y.play_count;
    });
    // Cleared because one song may stand in both lists; a path is held back only within its own
    // list.
    taken.clear();
    for (const auto* row : by_time) {
        if (stats.top_songs_by_duration.size() >= kTopEntries) break;
        if (row->song_stats.play_time_ms <= 0) continue;
        auto song = match_library_song(index, row->song_identity);
        if (!song || !taken.insert(song->path).second) continue;
        stats.top_songs_by_duration.push_back(
            {song->path, row->song_stats.play_count, row->song_stats.play_time_ms / 1000});
    }

    NameTotals artists, albums;
    // Names are counted from all rows, including those that match no library song.
    for (const auto& row : rows) {
        artists.add(row.song_identity.artist, row.song_stats.play_count);
        albums.add(row.song_identity.album, row.song_stats.play_count);
    }
    stats.top_artists = artists.top<TopArtistEntry>();
    stats.top_albums = albums.top<TopAlbumEntry>();

    for (const auto& h : read_hourly_stats(conn)) {
        // Guards the array index: a stored hour outside 0 to 23 is dropped.
        if (h.hour >= 0 && h.hour < 24) {
            stats.hour_distribution[static_cast<size_t>(h.hour)] = h.play_count;
        }
    }

    // These are local calendar days, with an offset of 0 for today and -6 for the oldest day the
    // query admits.
    auto days = conn.prepare(
        "SELECT CAST(julianday(date) - julianday(date(?1, 'unixepoch', 'localtime')) AS INTEGER) "
        "AS day_offset, play_time_ms FROM daily_stats WHERE date >= date(?1, 'unixepoch', "
        "'localtime', '-6 day')");
    days.bind(1, now);
    while (days.next_row()) {
        auto d = days.type(0) == sql::ColumnType::Integer ? days.int64(0) : 0;
        auto ms = days.type(1) == sql::ColumnType::Integer ? days.int64(1) : 0;
        // Shifts the offset to a slot: today's 0 becomes 6, the newest, and -6 becomes 0. A date
        // after today gives 7 or more and is dropped below.
        auto i = d + 6;
        if (i >= 0 && i < 7) stats.recent_activity[static_cast<size_t>(i)] = ms / 1000;
    }
    return stats;
}

}  // namespace

// Lengths count back from now, so ThisYear means the last 365 days and not the calendar year. The
// 0 for All is no length; get_behavior_stats takes the other route before asking.
std::int64_t time_range_seconds(TimeRange range) {
    switch (range) {
        case TimeRange::Days7:
            return kWeek;
        case TimeRange::Days30:
            return 30 * kDay;
        case TimeRange::ThisYear:
            return 365 * kDay;
        case TimeRange::All:
            break;
    }
    return 0;
}

BehaviorStats get_behavior_stats(sql::Connection& conn, TimeRange range, std::int64_t now) {
    // Runs before the read transaction opens, so that the snapshot includes whatever it fills in.
    if (range == TimeRange::All) ensure_aggregates_backfilled(conn);
    // One read transaction for all the statements: one snapshot, and no lock round trip per
    // statement (the song lookups are many).
    sql::Transaction read(conn);
    // now is in Unix seconds; Days7 starts the scan at now - 604800.
    auto stats = range == TimeRange::All
                     ? all_time_behavior_stats(conn, now)
                     : ranged_behavior_stats(conn, now - time_range_seconds(range), now);
    read.commit();
    return stats;
}

// Trims Unicode white space and folds by Unicode rules, which is wider than ranged_group with its
// spaces and ASCII. The empty marker makes a blank name count as unknown.
bool is_unknown_name(std::string_view text) {
    auto name = unicode_lower(trim_unicode_whitespace(text));
    for (std::string_view marker :
         {"", "未知", "unknown", "未知专辑", "未知歌手", "unknown album", "unknown artist"}) {
        if (name == marker) return true;
    }
    return false;
}

// Sorts larger counts first, then by folded name, as NameTotals::top does. Two names that differ
// only in case compare as equal, so their order is left to the sort.
bool count_then_name_less(const NameCount& a, const NameCount& b) {
    if (a.count != b.count) return a.count > b.count;
    return unicode_lower(a.name) < unicode_lower(b.name);
}

}  // namespace tavro
