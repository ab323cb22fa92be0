#pragma once
// A track while the document's lines are being placed, and the fit of a line to it: which
// sorted lines it holds and the running sums behind its means and summary.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "music/lyrics/lyrics_payload.h"

namespace tavro::lyrics {

inline constexpr double kNoFit = -std::numeric_limits<double>::infinity();
// A line joins its best track only with a fit of at least this.
inline constexpr double kJoiningFit = 2.6;

struct TrackInProgress {
    std::vector<std::size_t> lines;  // indices into the sorted lines
    LyricScript dominant_script = LyricScript::Other;
    LyricSourceFormat first_format = LyricSourceFormat::Lrc;
    bool one_format = true;
    bool has_words = false;
    std::uint64_t slot_sum = 0;
    double source_index_sum = 0.0;  // added in line order, as a recomputed mean would
    std::size_t explicit_translations = 0;
    std::size_t explicit_romans = 0;
    std::array<std::uint64_t, 4> script_sums{};  // latin, han, kana, hangul
    std::uint32_t last_start = 0;
    std::uint64_t last_cluster = 0;

    double mean_slot() const {
        return static_cast<double>(slot_sum) / static_cast<double>(lines.size());
    }
    double mean_source_index() const {
        return source_index_sum / static_cast<double>(lines.size());
    }
};

void add_line(TrackInProgress& t, const LyricTrackLine& line, std::size_t index);
// A new track takes its script, format and timing from its first line.
TrackInProgress open_track(const LyricTrackLine& line, std::size_t index);
// The dominant script of the track's lines, from the running sums.
void refresh_track_summary(TrackInProgress& t);

// The role term of a track with these explicit counts for `line`, kNoFit when the roles clash.
double role_term(std::size_t explicit_translations, std::size_t explicit_romans,
                 const LyricTrackLine& line);
double script_term(LyricScript track, LyricScript line);
// The fit from its terms, added in one order; every step rounds monotonically, so larger terms
// (a mean slot nearer p, a mean source index nearer the line's) never give a smaller sum.
double fit_sum(double role, double script, double mean_slot, std::size_t p, double mean_source,
               double source, double continuity, bool close_repeat);
// Whether a line starting at `start` right after a track's last line at `last_start` is a
// close repeat, which a track of its own script and no role pays for.
inline bool close_after(std::uint32_t start, std::uint32_t last_start) {
    return start - last_start <= 119;
}

// The fit of `line` (slot p of cluster g) to track t; kNoFit when t cannot take it.
double slot_fit(const TrackInProgress& t, const LyricTrackLine& line, std::size_t p,
                std::uint64_t g);

}  // namespace tavro::lyrics
