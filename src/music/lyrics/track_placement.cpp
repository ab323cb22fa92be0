/*
 * Rates how well a line continues a track that is still growing, from running sums, so a rating
 * does not walk the track's lines again. A track opens with its first line and grows by add_line,
 * which leaves the dominant script as it was; refresh_track_summary must run afterwards for the
 * next rating to see the new script. slot_fit first rules out lines the track cannot take, then
 * adds up terms for role, script, position and continuity.
 */
#include "music/lyrics/track_placement.h"

#include <algorithm>
#include <cmath>

namespace tavro::lyrics {

namespace {

bool is_vague(LyricScript s) {
    return s == LyricScript::Mixed || s == LyricScript::Other;
}

// Han and kana form one family because Japanese text mixes them, so a change between the two is
// penalised less than one to another script.
int script_family(LyricScript s) {
    switch (s) {
        case LyricScript::Latin:
            return 0;
        case LyricScript::Han:
        case LyricScript::Kana:
            return 1;
        case LyricScript::Hangul:
            return 2;
        default:
            return 3;  // not reached: mixed and other are scored before families
    }
}

}  // namespace

// A line without a slot counts as slot 0. The index is pushed last: the format test needs to know
// whether this is the first line, and the means divide the sums by the number of lines.
void add_line(TrackInProgress& t, const LyricTrackLine& line, std::size_t index) {
    t.slot_sum += line.slot_index.value_or(0);
    t.source_index_sum += line.source_index;
    if (line.explicit_role == LyricExplicitRole::Translation) ++t.explicit_translations;
    if (line.explicit_role == LyricExplicitRole::Roman) ++t.explicit_romans;
    const auto& p = line.script_profile;
    t.script_sums[0] += p.latin_count;
    t.script_sums[1] += p.han_count;
    t.script_sums[2] += p.kana_count;
    t.script_sums[3] += p.hangul_count;
    if (!t.lines.empty() && t.first_format != line.source_format) t.one_format = false;
    if (line.words && !line.words->empty()) t.has_words = true;
    t.last_start = line.start_ms;
    t.last_cluster = line.cluster_index.value_or(0);
    t.lines.push_back(index);
}

TrackInProgress open_track(const LyricTrackLine& line, std::size_t index) {
    TrackInProgress t;
    t.dominant_script = line.script_profile.dominant_script;
    t.first_format = line.source_format;
    add_line(t, line, index);
    return t;
}

void refresh_track_summary(TrackInProgress& t) {
    const std::uint64_t total =
        t.script_sums[0] + t.script_sums[1] + t.script_sums[2] + t.script_sums[3];
    // Without counted letters there is no share to compute, and the script is Other.
    if (total == 0) {
        t.dominant_script = LyricScript::Other;
        return;
    }
    static constexpr std::array<LyricScript, 4> kOrder = {LyricScript::Latin, LyricScript::Han,
                                                          LyricScript::Kana, LyricScript::Hangul};
    // The top and runner-up sums, the earlier script winning equal sums.
    std::size_t top = 0;
    for (std::size_t k = 1; k < 4; ++k) {
        if (t.script_sums[k] > t.script_sums[top]) top = k;
    }
    std::uint64_t runner_up = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        if (k != top) runner_up = std::max(runner_up, t.script_sums[k]);
    }
    // The top script needs 70% of the letters: 60 Latin and 40 Han give Mixed, 80 and 20 give
    // Latin.
    const bool mixed =
        runner_up > 0 && static_cast<double>(t.script_sums[top]) < 0.7 * static_cast<double>(total);
    t.dominant_script = mixed ? LyricScript::Mixed : kOrder[top];
}

// A track without roles welcomes a line that has one with 1.2. Once the track has roles, a line
// without one is neutral, a line of the majority role gets 6.0 and the other role is refused.
// Equal counts go to translation, so one of each refuses a romanisation line.
double role_term(std::size_t explicit_translations, std::size_t explicit_romans,
                 const LyricTrackLine& line) {
    if (explicit_translations == 0 && explicit_romans == 0) return line.explicit_role ? 1.2 : 0.0;
    if (!line.explicit_role) return 0.0;
    const auto majority = explicit_translations >= explicit_romans ? LyricExplicitRole::Translation
                                                                   : LyricExplicitRole::Roman;
    return *line.explicit_role == majority ? 6.0 : kNoFit;
}

// Equality is tested first, so two mixed scripts score 4.0 and not the 1.2 of a vague pair.
double script_term(LyricScript ts, LyricScript ls) {
    return ts == ls                                 ? 4.0
           : is_vague(ts) || is_vague(ls)           ? 1.2
           : script_family(ts) == script_family(ls) ? 0.8
                                                    : -2.2;
}

double fit_sum(double role, double script, double mean_slot, std::size_t p, double mean_source,
               double source, double continuity, bool close_repeat) {
    // One slot away gives 2.2 - 1.35 = 0.85; from about three slots on, the floor of -1.8 holds,
    // so distance alone cannot sink a strong role match.
    const double pos = std::max(2.2 - 1.35 * std::abs(mean_slot - static_cast<double>(p)), -1.8);
    const double x = std::max(1.4 - 0.35 * std::abs(mean_source - source), -1.0);
    double fit = role + script + pos + x + continuity;
    if (close_repeat) fit -= 1.4;
    return fit;
}

double slot_fit(const TrackInProgress& t, const LyricTrackLine& line, std::size_t p,
                std::uint64_t g) {
    // A track takes one line per cluster and its starts strictly rise. This test also keeps the
    // unsigned subtraction in close_after from wrapping.
    if (t.last_cluster == g || line.start_ms <= t.last_start) return kNoFit;
    const double r = role_term(t.explicit_translations, t.explicit_romans, line);
    if (r == kNoFit) return kNoFit;
    const LyricScript ts = t.dominant_script;
    const LyricScript ls = line.script_profile.dominant_script;
    const double c = t.last_cluster + 1 == g ? 1.2 : 0.4;
    const bool close = ts == ls && !line.explicit_role && close_after(line.start_ms, t.last_start);
    // Take a track without roles, the line's slot equal to the mean, a source index 1 from the
    // mean, and the next cluster. An equal script gives 4.0 + 2.2 + 1.05 + 1.2 = 8.45; a script of
    // another family gives 2.25, which is below kJoiningFit.
    return fit_sum(r, script_term(ts, ls), t.mean_slot(), p, t.mean_source_index(),
                   line.source_index, c, close);
}

}  // namespace tavro::lyrics
