// Reading the statistics file. Each record comes as an object or as an array of its values in
// member order:
// - an object's members may stand in any order; a key that the record does not define is read
//   to its end and skipped; a key that occurs twice in one record is refused, even with equal
//   values; a required member that is missing is refused;
// - an array holds exactly one element per member (null for an absent optional value); the
//   payload alone may leave out its last one, the recent plays;
// - integers are signed 64-bit values without fraction or exponent, flags are true or false,
//   texts are strings; null stands only for an optional value.
// Only white space may follow the envelope.
#include <array>
#include <limits>
#include <unordered_set>

#include "base/errors.h"
#include "base/regular_file.h"
#include "base/strict_json_reader.h"
#include "base/utf8.h"
#include "statistics/statistics_file.h"

namespace tavro {

namespace {

using Kind = StrictJsonReader::Kind;

// One member of a record. Its position in the table is the index handed to read_field and also its
// place in the array form, so reordering a table without its switch puts values in the wrong
// fields and changes which arrays are accepted.
struct FieldKey {
    std::string_view key;
    // Concerns the object form only: the member may be absent. Whether null is accepted depends on
    // the function that reads the value.
    bool optional = false;
};

// Reads one record; read_field(i) reads the value of field i, at which the reader stands.
// An array needs at least min_elements elements and at most one per field.
template <size_t N, class F>
void read_record(StrictJsonReader& r, const std::array<FieldKey, N>& fields, F&& read_field,
                 size_t min_elements = N) {
    // The seen mask below has one bit per field, and a shift by 32 or more would be undefined.
    static_assert(N <= 32);
    switch (r.peek()) {
        case Kind::Object: {
            r.begin_object();
            // Bit i is set once field i has been read. For a song identity, title and duration_ms
            // give 1 | 8 = 9; a second duration_ms finds bit 8 set and is refused, and a missing
            // artist shows as bit 2 being clear at the end.
            std::uint32_t seen = 0;
            std::string key;
            // Unknown names have no bit in the mask, so they are remembered here. The set belongs
            // to this one record, so the same unknown name may appear again in a nested or later
            // record.
            std::unordered_set<std::string> unknown;
            while (r.next_member(key)) {
                size_t i = 0;
                while (i < N && fields[i].key != key) ++i;
                if (i == N) {
                    if (!unknown.insert(key).second) r.refuse("repeated key");
                    // The value still has to be consumed, or the reader would not stand at the
                    // next member.
                    r.skip_value();
                    continue;
                }
                const std::uint32_t bit = std::uint32_t{1} << i;
                if (seen & bit) r.refuse("repeated key");
                seen |= bit;
                // Called in the order of the text, not of the table, so a field's reader must not
                // rely on another field having been read.
                read_field(i);
            }
            // Runs only after the whole object is read, since a required member may come last.
            for (size_t i = 0; i < N; ++i) {
                if (!fields[i].optional && !(seen & (std::uint32_t{1} << i))) {
                    r.refuse("missing member");
                }
            }
            return;
        }
        case Kind::Array: {
            r.begin_array();
            size_t n = 0;
            while (r.next_element()) {
                // Checked before the read, so read_field never gets an index beyond the table. An
                // hourly record [3, 10, 20] gives hour 3, play_count 10 and play_time_ms 20; a
                // fourth element is refused.
                if (n == N) r.refuse("too many elements");
                read_field(n++);
            }
            // The optional flags play no part here. A song identity needs all five elements, with
            // null in the last place when there is no track number.
            if (n < min_elements) r.refuse("too few elements");
            return;
        }
        // Covers null, texts, numbers and flags, so a nested record can never be given as null.
        default:
            r.refuse("expected a record");
    }
}

// Peeking leaves the null in place, so it must be read before returning. Null and an absent member
// both end as no value, because an absent one leaves the field at its initial state.
std::optional<std::string> read_optional_text(StrictJsonReader& r) {
    if (r.peek() == Kind::Null) {
        r.read_null();
        return std::nullopt;
    }
    return r.read_string();
}

// As for texts: anything other than null must pass the strict integer read.
std::optional<std::int64_t> read_optional_int(StrictJsonReader& r) {
    if (r.peek() == Kind::Null) {
        r.read_null();
        return std::nullopt;
    }
    return r.read_int64();
}

// Appends in file order, and an empty array adds nothing. The target is empty at the start because
// read_record refuses a repeated member, so a second "songs" cannot add to the first.
template <class T, class F>
void read_list(StrictJsonReader& r, std::vector<T>& out, F&& read_element) {
    r.begin_array();
    while (r.next_element()) out.push_back(read_element(r));
}

// An object may omit the track number, which is how the encoder writes a song without one.
constexpr std::array<FieldKey, 5> kIdentityFields{
    {{"title"}, {"artist"}, {"album"}, {"duration_ms"}, {"track_number", true}}};

PortableSongIdentity read_song_identity(StrictJsonReader& r) {
    PortableSongIdentity id;
    // The string reads return nothing, so returning the call just ends the case. The default
    // serves the last field; a field added to the table needs its own case, or it would land
    // there.
    read_record(r, kIdentityFields, [&](size_t i) {
        switch (i) {
            case 0:
                return r.read_string_into(id.title);
            case 1:
                return r.read_string_into(id.artist);
            case 2:
                return r.read_string_into(id.album);
            case 3:
                id.duration_ms = r.read_int64();
                return;
            default:
                id.track_number = read_optional_int(r);
        }
    });
    return id;
}

// The two times may be absent or null; the four counters must be present and are never null.
constexpr std::array<FieldKey, 6> kSongStatsFields{{{"play_count"},
                                                    {"play_time_ms"},
                                                    {"full_play_count"},
                                                    {"skip_count"},
                                                    {"first_played_at", true},
                                                    {"last_played_at", true}}};

PortableSongStats read_song_stats(StrictJsonReader& r) {
    PortableSongStats s;
    // Counters are taken as signed 64-bit values as they stand; this step checks their form and
    // not their size or sign.
    read_record(r, kSongStatsFields, [&](size_t i) {
        switch (i) {
            case 0:
                s.play_count = r.read_int64();
                return;
            case 1:
                s.play_time_ms = r.read_int64();
                return;
            case 2:
                s.full_play_count = r.read_int64();
                return;
            case 3:
                s.skip_count = r.read_int64();
                return;
            case 4:
                s.first_played_at = read_optional_text(r);
                return;
            default:
                s.last_played_at = read_optional_text(r);
        }
    });
    return s;
}

// Both parts are required, so statistics never arrive without the song they belong to.
constexpr std::array<FieldKey, 2> kSongEntryFields{{{"song_identity"}, {"song_stats"}}};

PortableSongStatsEntry read_song_entry(StrictJsonReader& r) {
    PortableSongStatsEntry e;
    // Each part is again an object or an array, independent of the form of the entry around it.
    read_record(r, kSongEntryFields, [&](size_t i) {
        if (i == 0) {
            e.song_identity = read_song_identity(r);
        } else {
            e.song_stats = read_song_stats(r);
        }
    });
    return e;
}

constexpr std::array<FieldKey, 5> kDailyFields{
    {{"date"}, {"play_count"}, {"play_time_ms"}, {"unique_songs"}, {"unique_artists"}}};

PortableDailyStats read_daily(StrictJsonReader& r) {
    PortableDailyStats d;
    // The date is kept as the text given; only its being a string is checked here.
    read_record(r, kDailyFields, [&](size_t i) {
        switch (i) {
            case 0:
                return r.read_string_into(d.date);
            case 1:
                d.play_count = r.read_int64();
                return;
            case 2:
                d.play_time_ms = r.read_int64();
                return;
            case 3:
                d.unique_songs = r.read_int64();
                return;
            default:
                d.unique_artists = r.read_int64();
        }
    });
    return d;
}

constexpr std::array<FieldKey, 3> kHourlyFields{{{"hour"}, {"play_count"}, {"play_time_ms"}}};

PortableHourlyStats read_hourly(StrictJsonReader& r) {
    PortableHourlyStats h;
    read_record(r, kHourlyFields, [&](size_t i) {
        // All three fields are integers, so the value is read first and the index then picks its
        // target: 0 the hour, 1 the play count, 2 the play time.
        const auto n = r.read_int64();
        (i == 0 ? h.hour : i == 1 ? h.play_count : h.play_time_ms) = n;
    });
    return h;
}

// No member is optional here: a play without an album has to carry a string for it, not null.
constexpr std::array<FieldKey, 8> kRecentFields{{{"played_at"},
                                                 {"title"},
                                                 {"artist"},
                                                 {"album"},
                                                 {"duration_ms"},
                                                 {"listened_ms"},
                                                 {"is_full_play"},
                                                 {"is_skip"}}};

PortableRecentPlay read_recent_play(StrictJsonReader& r) {
    PortableRecentPlay p;
    // The two flags go through read_bool, so 0 and 1 do not stand for false and true.
    read_record(r, kRecentFields, [&](size_t i) {
        switch (i) {
            case 0:
                return r.read_string_into(p.played_at);
            case 1:
                return r.read_string_into(p.title);
            case 2:
                return r.read_string_into(p.artist);
            case 3:
                return r.read_string_into(p.album);
            case 4:
                p.duration_ms = r.read_int64();
                return;
            case 5:
                p.listened_ms = r.read_int64();
                return;
            case 6:
                p.is_full_play = r.read_bool();
                return;
            default:
                p.is_skip = r.read_bool();
        }
    });
    return p;
}

// Totals without any listens keep their two counters, while the times may be null or left out.
constexpr std::array<FieldKey, 4> kGlobalFields{{{"total_play_count"},
                                                 {"total_play_time_ms"},
                                                 {"first_played_at", true},
                                                 {"last_played_at", true}}};

PortableGlobalStats read_global(StrictJsonReader& r) {
    PortableGlobalStats g;
    read_record(r, kGlobalFields, [&](size_t i) {
        switch (i) {
            case 0:
                g.total_play_count = r.read_int64();
                return;
            case 1:
                g.total_play_time_ms = r.read_int64();
                return;
            case 2:
                g.first_played_at = read_optional_text(r);
                return;
            default:
                g.last_played_at = read_optional_text(r);
        }
    });
    return g;
}

// "recent_plays" may be left out (an empty list), but not given as null.
constexpr std::array<FieldKey, 5> kPayloadFields{
    {{"global"}, {"songs"}, {"daily"}, {"hourly"}, {"recent_plays", true}}};

PortableStatisticsPayload read_payload(StrictJsonReader& r) {
    PortableStatisticsPayload p;
    // The 4 passed at the end lets an array stop after the hourly list. Three elements are
    // refused, four leave recent_plays empty, five fill it, and a sixth is refused.
    read_record(
        r, kPayloadFields,
        [&](size_t i) {
            switch (i) {
                case 0:
                    p.global = read_global(r);
                    return;
                case 1:
                    return read_list(r, p.songs, read_song_entry);
                case 2:
                    return read_list(r, p.daily, read_daily);
                case 3:
                    return read_list(r, p.hourly, read_hourly);
                default:
                    return read_list(r, p.recent_plays, read_recent_play);
            }
        },
        4);
    return p;
}

// The format and version are ordinary required members and may stand after the statistics in an
// object, so they can be judged only once the whole envelope has been read.
constexpr std::array<FieldKey, 7> kEnvelopeFields{{{"format"},
                                                   {"version"},
                                                   {"exported_at"},
                                                   {"app_version"},
                                                   {"export_id"},
                                                   {"library_fingerprint", true},
                                                   {"stats"}}};

PortableStatisticsExport read_envelope(StrictJsonReader& r) {
    PortableStatisticsExport e;
    read_record(r, kEnvelopeFields, [&](size_t i) {
        switch (i) {
            case 0:
                return r.read_string_into(e.format);
            case 1:
                e.version = r.read_int64();
                return;
            case 2:
                return r.read_string_into(e.exported_at);
            case 3:
                return r.read_string_into(e.app_version);
            case 4:
                return r.read_string_into(e.export_id);
            case 5:
                e.library_fingerprint = read_optional_text(r);
                return;
            // Nested records use the same reader, so a refusal deep inside the statistics gives up
            // the whole envelope and no partial result comes out.
            default:
                e.stats = read_payload(r);
        }
    });
    return e;
}

}  // namespace

// Only a refusal of the text becomes none; other exceptions, such as running out of memory, pass
// through to the caller.
std::optional<PortableStatisticsExport> decode_statistics_export(std::string_view text) {
    try {
        StrictJsonReader r(text);
        auto file = read_envelope(r);
        // Without this, a complete envelope followed by more text would be accepted.
        r.expect_end();
        return file;
    } catch (const JsonRefused&) {
        return std::nullopt;
    }
}

PortableStatisticsExport parse_statistics_file(std::string_view bytes) {
    // Checked ahead of decoding so that bad bytes get their own message and not the one for a
    // corrupt file.
    if (!is_valid_utf8(bytes)) throw CommandError(std::string(kInvalidUtf8StreamText));
    auto file = decode_statistics_export(bytes);
    // The format first: another format is corrupt to us whatever its version says.
    if (!file || file->format != kStatisticsFileFormat) {
        throw CommandError(std::string(kStatisticsFileCorruptText));
    }
    // Reached only when the text fits the present layout. A version 2 file that merely adds object
    // members gets this message, because unknown keys are skipped; one that drops a required
    // member has already failed as corrupt.
    if (file->version > kStatisticsFileVersion) {
        throw CommandError(std::string(kStatisticsFileTooNewText));
    }
    // The move is needed because *file is not a local variable: returning it plainly would copy
    // all the lists.
    return std::move(*file);
}

PortableStatisticsExport read_statistics_export(const std::string& path) {
    // No size cap: the file holds no more than the user's own statistics, and only a regular
    // file is read, so nothing endless can come in under its name.
    FileBytes read = read_regular_file(path, std::numeric_limits<std::uint64_t>::max());
    // A failed read ends here with the system's text, so parse_statistics_file only sees bytes
    // that were read in full.
    if (!read) throw CommandError(file_error_text(read.error));
    return parse_statistics_file(read.bytes);
}

}  // namespace tavro
