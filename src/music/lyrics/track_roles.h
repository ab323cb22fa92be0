#pragma once
// Decides what each track of a lyric document is: the one main track that the views display,
// and for every other track translation, romanization, secondary, alternate-main or unknown,
// with a confidence and the scores behind it. The evidence: the tracks' scripts, the English
// and romanisation measures of their lines, roles marked in the source, and how well the
// tracks' lines match in time.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "music/lyrics/lyrics_payload.h"
#include "music/lyrics/track_spans.h"

namespace tavro::lyrics {

// What the roles read of the time match of one ordered pair of tracks (row: the main side).
struct TrackPairFacts {
    double score = 0;
    double main_ratio = 0;
    std::size_t pair_count = 0;
    // Some pair joins two lines that carry one and the same cluster.
    bool pair_within_cluster = false;
    // Pairs whose other line the parser itself produced from the same source line.
    std::size_t same_source_native_pairs = 0;
};

// The time match of every ordered pair of tracks. An entry is worked out when it is read: a
// text of n lines at one time makes n one-line tracks, whose full table of pair lists would
// outgrow memory, while a read costs only the two tracks' lengths. The diagonal is empty.
class TrackMatchMatrix {
  public:
    explicit TrackMatchMatrix(const std::vector<LyricTrack>& tracks);

    std::size_t size() const { return tracks_->size(); }
    TrackPairFacts entry(std::size_t row, std::size_t column) const;
    double score(std::size_t row, std::size_t column) const { return entry(row, column).score; }

  private:
    const std::vector<LyricTrack>* tracks_;
    std::vector<bool> in_order_;  // per track: its lines are in start order
};

// The per-track figures the roles use, each worked out once from the track's lines.
struct TrackRoleFacts {
    std::size_t line_count = 0;
    LyricScript dominant_script = LyricScript::Other;
    bool has_kana_line = false;
    std::size_t explicit_translations = 0;
    std::size_t explicit_romans = 0;
    double timed_fraction = 0;  // lines with words / max(lines, 1)
    double mean_slot = 0;
    double mean_source_index = 0;
    double mean_english = 0;
    double mean_romanization = 0;
    bool romanization_track = false;  // is_romanization_track

    bool is_latin() const { return dominant_script == LyricScript::Latin; }
    bool is_han() const { return dominant_script == LyricScript::Han; }
    bool has_explicit_roles() const { return explicit_translations > 0 || explicit_romans > 0; }
    // Translation when the source marked at least as many translation lines as roman ones.
    bool explicit_translation_majority() const { return explicit_translations >= explicit_romans; }
};

class TextMeasures;
TrackRoleFacts track_role_facts(const LyricTrack& track);
// The same, with the measures of texts that other tracks' lines share kept in `measures`.
TrackRoleFacts track_role_facts(const LyricTrack& track, TextMeasures& measures);
// A Latin track whose lines read like romanisation more than like English.
bool is_romanization_track(const LyricTrack& track);

// Everything the role decision reads, for one track list.
class TrackRoleContext {
  public:
    explicit TrackRoleContext(const std::vector<LyricTrack>& tracks);

    const std::vector<LyricTrack>& tracks() const { return *tracks_; }
    std::size_t size() const { return tracks_->size(); }
    const TrackRoleFacts& facts(std::size_t i) const { return facts_[i]; }
    const TrackMatchMatrix& matrix() const { return matrix_; }

    std::size_t max_lines() const { return max_lines_; }
    std::uint64_t max_slot() const { return max_slot_; }
    // Some track is Latin with a mean romanisation score of 0.35 or more.
    bool any_latin_roman_track() const { return !latin_roman_tracks().empty(); }
    bool any_kana_line() const { return !kana_tracks().empty(); }
    // The other tracks, ascending, with a parser-made line from the same source line (equal
    // integer part of the source index) as a line of track n: the only ones whose pairs with
    // n can count as same-source.
    std::vector<std::size_t> same_source_partners(std::size_t n) const;
    // Ascending indices of the tracks that are Latin with a mean romanisation score of 0.35 or
    // more, that hold a kana line, and that are not Latin.
    const std::vector<std::size_t>& latin_roman_tracks() const { return latin_roman_.list(); }
    const std::vector<std::size_t>& kana_tracks() const { return kana_.list(); }
    const std::vector<std::size_t>& non_latin_tracks() const { return non_latin_.list(); }
    // The same lists, and every track, the Han tracks without kana and the romanisation tracks,
    // each able to name the members that can match a track in time at all.
    const TrackSpans& all_spans() const { return all_; }
    const TrackSpans& latin_roman_spans() const { return latin_roman_; }
    const TrackSpans& kana_spans() const { return kana_; }
    const TrackSpans& non_latin_spans() const { return non_latin_; }
    const TrackSpans& han_spans() const { return han_; }
    const TrackSpans& romanization_spans() const { return romanization_; }

  private:
    const std::vector<LyricTrack>* tracks_;
    std::vector<TrackRoleFacts> facts_;
    TrackMatchMatrix matrix_;
    std::size_t max_lines_ = 0;
    std::uint64_t max_slot_ = 0;
    TrackSpans all_, latin_roman_, kana_, non_latin_, han_, romanization_;
    // Integer part of a source index -> the tracks with a parser-made line there.
    std::unordered_map<double, std::vector<std::size_t>> native_tracks_by_source_line_;
};

std::vector<std::size_t> romanization_track_indices(const TrackRoleContext& context);
// Tracks holding at least one kana line.
std::vector<std::size_t> kana_track_indices(const TrackRoleContext& context);
// Han tracks holding no kana line.
std::vector<std::size_t> han_track_indices(const TrackRoleContext& context);

struct SecondaryRoleScores {
    double translation = 0;
    double romanization = 0;
};
// How well `other` serves the main track as translation and as romanisation, 0..1.
SecondaryRoleScores secondary_role_scores(const TrackRoleFacts& main, const TrackRoleFacts& other,
                                          const TrackPairFacts& match);

// The score of track n as the main track (no fixed range).
double main_role_score(const TrackRoleContext& context, std::size_t n);
// main_role_score of every track, in track order.
std::vector<double> main_role_scores(const TrackRoleContext& context);

enum class AssignedRole : std::uint8_t { Unassigned, Main, Translation, Romanization };
using RoleAssignment = std::vector<AssignedRole>;  // one per track

struct MainTrackChoice {
    std::size_t main = 0;
    std::optional<RoleAssignment> assignment;
};

// The kana path (kana main, Han translation, romanisation), then the pair path (a main with a
// Han translation), then the highest main score; the first found wins ties everywhere.
MainTrackChoice choose_main_track(const TrackRoleContext& context,
                                  const std::vector<double>& main_scores);

// Writes role, confidence and scores of every track. `tracks` is the list the context reads;
// only those three fields change.
void assign_track_roles(std::vector<LyricTrack>& tracks, const TrackRoleContext& context,
                        const std::vector<double>& main_scores, const MainTrackChoice& choice);

}  // namespace tavro::lyrics
