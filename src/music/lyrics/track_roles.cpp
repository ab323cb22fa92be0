/*
 * Decides which track of a document is the main one and what each other track is to it. The
 * context measures every track once and lists the kinds of track that later searches need; pairs
 * of tracks are matched in time on demand. Main scores are worked out for all tracks, then the
 * choice tries a kana, Han and romanisation triple, next a main track with a Han translation, and
 * last the highest main score. The final step writes roles, confidences and scores, and uses the
 * main scores even when one of the first two paths made the choice.
 */
#include "music/lyrics/track_roles.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "music/lyrics/large_reserve.h"
#include "music/lyrics/line_matching.h"
#include "music/lyrics/script_heuristics.h"
#include "music/lyrics/text_measures.h"

namespace tavro::lyrics {

namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// The share of b that a covers, capped at 1: 30 of 40 gives 0.75 and 50 of 40 gives 1. A b of 0 is
// taken as 1 to avoid dividing by zero.
double count_ratio(std::size_t a, std::size_t b) {
    return std::min(static_cast<double>(a) / static_cast<double>(std::max<std::size_t>(b, 1)), 1.0);
}

// The kana path's value of (kana k, Han t, romanisation r), from score(k, r) and score(k, t).
double triple_value(const TrackRoleFacts& k, const TrackRoleFacts& r, double score_kr,
                    double score_kt) {
    double v = score_kr + score_kt;
    v += count_ratio(k.line_count, r.line_count);
    v += 0.4 * k.timed_fraction;
    if (r.explicit_translations < r.explicit_romans) v += 0.35;
    return v;
}

// A possible partner and its match score with the kana track being tried.
struct Scored {
    std::size_t index;
    double score;
};

// The kana path. Han tracks are Han-dominant and romanisation tracks Latin-dominant, so no
// track is both and the Han and romanisation choices for one kana track are independent. Since
// a sum rounds monotonically in each term, a kana track's best value uses its best Han score;
// only the winning kana track is then searched pair by pair for the first triple reaching it.
std::optional<MainTrackChoice> kana_path(const TrackRoleContext& c) {
    const auto kana = kana_track_indices(c);
    const auto han = han_track_indices(c);
    const auto roman = romanization_track_indices(c);
    // The path needs one candidate of each kind; otherwise the pair path gets its turn.
    if (kana.empty() || han.empty() || roman.empty()) return std::nullopt;
    const auto& m = c.matrix();

    // No value can exceed one with both scores at 1, the fewest romanisation lines and the
    // bonus if any track could give it; a kana track bounded by the best so far cannot win.
    std::size_t fewest_roman_lines = c.facts(roman.front()).line_count;
    bool bonus_possible = false;
    for (std::size_t r : roman) {
        const auto& fr = c.facts(r);
        fewest_roman_lines = std::min(fewest_roman_lines, fr.line_count);
        if (fr.explicit_translations < fr.explicit_romans) bonus_possible = true;
    }
    // This is no real track: it joins the best line count and the best bonus of all romanisation
    // tracks. Fewer lines give a higher ratio in triple_value, so the fewest make the bound.
    TrackRoleFacts bound_roman;
    bound_roman.line_count = fewest_roman_lines;
    bound_roman.explicit_romans = bonus_possible ? 1 : 0;

    bool found = false;
    double best_value = 0;
    std::size_t best_kana = 0;
    std::vector<Scored> best_han, best_roman;
    for (std::size_t k : kana) {
        // A bound equal to the best is skipped too, because a later track must be strictly better
        // to win.
        if (found && triple_value(c.facts(k), bound_roman, 1.0, 1.0) <= best_value) continue;
        // Tracks that cannot match k in time score 0.
        std::vector<Scored> ts, rs;
        c.han_spans().visit_near(k, 0, [&](std::size_t t) {
            if (t == k) return true;
            const double s = m.score(k, t);
            if (s >= 0.42) ts.push_back({t, s});
            return true;
        });
        // Without a Han partner no triple is possible, so the romanisation matches are not worked
        // out.
        if (ts.empty()) continue;
        c.romanization_spans().visit_near(k, 0, [&](std::size_t r) {
            if (r == k) return true;
            const double s = m.score(k, r);
            if (s >= 0.42) rs.push_back({r, s});
            return true;
        });
        if (rs.empty()) continue;
        double top_han = ts.front().score;
        for (const auto& t : ts) top_han = std::max(top_han, t.score);
        double value = kMinusInfinity;
        for (const auto& r : rs)
            value = std::max(value, triple_value(c.facts(k), c.facts(r.index), r.score, top_han));
        // With equal values the earlier kana track stays.
        if (!found || value > best_value) {
            found = true;
            best_value = value;
            best_kana = k;
            best_han = std::move(ts);
            best_roman = std::move(rs);
        }
    }
    if (!found) return std::nullopt;
    for (const auto& t : best_han) {
        for (const auto& r : best_roman) {
            if (r.index == t.index) continue;
            // Exact comparison of doubles works here because the same function gets the same
            // inputs as when the best value was found. Several triples may reach it; the first Han
            // candidate wins, then the first romanisation.
            if (triple_value(c.facts(best_kana), c.facts(r.index), r.score, t.score) != best_value)
                continue;
            // Tracks outside the triple stay unassigned, and assign_track_roles judges them by
            // their own scores.
            RoleAssignment a(c.size(), AssignedRole::Unassigned);
            a[best_kana] = AssignedRole::Main;
            a[t.index] = AssignedRole::Translation;
            a[r.index] = AssignedRole::Romanization;
            return MainTrackChoice{best_kana, std::move(a)};
        }
    }
    return std::nullopt;  // not reached: the best value comes from one of these triples
}

// Stops at the first track with a kana line that matches well enough; which one it is does not
// matter.
bool has_kana_partner(const TrackRoleContext& c, std::size_t a) {
    bool found = false;
    c.kana_spans().visit_near(a, 0, [&](std::size_t x) {
        found = x != a && c.matrix().score(a, x) >= 0.4;
        return !found;
    });
    return found;
}

// The pair path: a main track with a Han translation.
std::optional<MainTrackChoice> pair_path(const TrackRoleContext& c) {
    const auto han = han_track_indices(c);
    if (han.empty()) return std::nullopt;
    // As on the kana path: a bound from a score of 1, the fewest Han lines and the bonus.
    std::size_t fewest_han_lines = c.facts(han.front()).line_count;
    bool bonus_possible = false;
    for (std::size_t u : han) {
        const auto& fu = c.facts(u);
        fewest_han_lines = std::min(fewest_han_lines, fu.line_count);
        if (fu.has_explicit_roles() && fu.explicit_translation_majority()) bonus_possible = true;
    }
    // A fully timed main track of 40 lines with a match of 0.9 to a Han track of 40 lines has 0.9
    // + 1 + 0.35 = 2.25, and 2.45 if the Han track's explicit roles are mostly translation.
    const auto value = [](const TrackRoleFacts& fa, double s, std::size_t han_lines, bool bonus) {
        double v = s + count_ratio(fa.line_count, han_lines);
        v += 0.35 * fa.timed_fraction;
        if (bonus) v += 0.2;
        return v;
    };

    bool found = false;
    double best_value = 0;
    std::size_t best_main = 0, best_translation = 0;
    for (std::size_t a = 0; a < c.size(); ++a) {
        const auto& fa = c.facts(a);
        // These are the very tracks that serve as translations here, so they cannot also be the
        // main one.
        if (fa.is_han() && !fa.has_kana_line) continue;
        if (found && value(fa, 1.0, fewest_han_lines, bonus_possible) <= best_value) continue;
        // A romanisation that runs beside a kana track belongs to that track and must not become
        // main. The test matches tracks, so it comes after the cheap bound.
        if (fa.romanization_track && has_kana_partner(c, a)) continue;
        c.han_spans().visit_near(a, 0, [&](std::size_t u) {
            if (u == a) return true;
            const double s = c.matrix().score(a, u);
            if (s < 0.42) return true;
            const auto& fu = c.facts(u);
            const double v = value(fa, s, fu.line_count,
                                   fu.has_explicit_roles() && fu.explicit_translation_majority());
            // The strict comparison keeps the pair found first when values are equal.
            if (!found || v > best_value) {
                found = true;
                best_value = v;
                best_main = a;
                best_translation = u;
            }
            return true;
        });
    }
    if (!found) return std::nullopt;
    RoleAssignment assignment(c.size(), AssignedRole::Unassigned);
    assignment[best_main] = AssignedRole::Main;
    assignment[best_translation] = AssignedRole::Translation;
    return MainTrackChoice{best_main, std::move(assignment)};
}

}  // namespace

// Only a pointer to the tracks is kept, so they must outlive the matrix and their lines must not
// change order. Each track's start order is worked out once here because every match with it needs
// that order.
TrackMatchMatrix::TrackMatchMatrix(const std::vector<LyricTrack>& tracks) : tracks_(&tracks) {
    in_order_.reserve(tracks.size());
    for (const auto& t : tracks) in_order_.push_back(in_start_order(t.lines));
}

// The row is taken as the main track and the column as the other. Swapping them can change the
// facts: the source line count looks at the role source of the column's lines alone. A track
// matched with itself gives empty facts. Nothing is stored, so each call walks the pairs again.
TrackPairFacts TrackMatchMatrix::entry(std::size_t row, std::size_t column) const {
    TrackPairFacts f;
    if (row == column) return f;
    const auto& main = (*tracks_)[row].lines;
    const auto& other = (*tracks_)[column].lines;
    double weight_sum = 0.0;
    walk_time_pairs(
        main, other, in_order_[row], in_order_[column],
        [&](std::size_t i, std::size_t k, std::int64_t d) {
            ++f.pair_count;
            weight_sum += pair_weight(d);
            const auto& a = main[i];
            const auto& b = other[k];
            // Two lines without a cluster index do not count as being in one cluster.
            if (a.cluster_index && b.cluster_index && *a.cluster_index == *b.cluster_index)
                f.pair_within_cluster = true;
            if (b.role_source == LyricRoleSource::ParserNative &&
                std::floor(a.source_index) == std::floor(b.source_index))
                ++f.same_source_native_pairs;
        });
    // summarize_match also fills the other track's ratio, which is not part of the facts.
    double other_ratio = 0;
    summarize_match(f.pair_count, weight_sum, main.size(), other.size(), f.main_ratio, other_ratio,
                    f.score);
    return f;
}

TrackRoleFacts track_role_facts(const LyricTrack& track) {
    TextMeasures measures;
    return track_role_facts(track, measures);
}

// Gathers everything in one pass over the lines. Sharing `measures` between tracks means that a
// text found in several of them is scored once, as long as the texts stay alive.
TrackRoleFacts track_role_facts(const LyricTrack& track, TextMeasures& measures) {
    TrackRoleFacts f;
    f.line_count = track.lines.size();
    f.dominant_script = track.dominant_script;
    std::size_t timed = 0;
    std::uint64_t slot_sum = 0;
    double source_sum = 0.0, english_sum = 0.0, roman_sum = 0.0;
    for (const auto& line : track.lines) {
        if (is_kana_line(line)) f.has_kana_line = true;
        if (line.explicit_role == LyricExplicitRole::Translation) ++f.explicit_translations;
        if (line.explicit_role == LyricExplicitRole::Roman) ++f.explicit_romans;
        if (line.words && !line.words->empty()) ++timed;
        slot_sum += line.slot_index.value_or(0);
        source_sum += line.source_index;
        const auto scores = measures.scores(line.text);
        english_sum += scores.english;
        roman_sum += scores.romanization;
    }
    const auto n = static_cast<double>(f.line_count);
    f.timed_fraction =
        static_cast<double>(timed) / static_cast<double>(std::max<std::size_t>(f.line_count, 1));
    // An empty track has no means to compute, and the division would be 0 by 0.
    if (f.line_count > 0) {
        f.mean_slot = static_cast<double>(slot_sum) / n;
        f.mean_source_index = source_sum / n;
        f.mean_english = english_sum / n;
        f.mean_romanization = roman_sum / n;
    }
    // Romanisation must beat English by a margin as well as reach a floor. With English at 0.40 it
    // needs 0.45, so 0.44 fails; with English at 0.10 the floor of 0.34 decides, and 0.36 passes.
    f.romanization_track = f.is_latin() && f.line_count > 0 &&
                           f.mean_romanization >= std::max(f.mean_english + 0.05, 0.34);
    return f;
}

// Measures the whole track again on each call; code that has a context can read the same answer
// from its facts.
bool is_romanization_track(const LyricTrack& track) {
    return track_role_facts(track).romanization_track;
}

// The order matters: facts are filled for all tracks first, and the Han and romanisation lists
// come last because their index functions read those facts through this object. The tracks are
// held by pointer and must outlive the context.
TrackRoleContext::TrackRoleContext(const std::vector<LyricTrack>& tracks)
    : tracks_(&tracks), matrix_(tracks) {
    reserve_large(facts_, tracks.size());
    TextMeasures measures;
    std::vector<std::size_t> all, latin_roman, kana, non_latin;
    for (const auto& t : tracks) {
        facts_.push_back(track_role_facts(t, measures));
        const auto& f = facts_.back();
        max_lines_ = std::max(max_lines_, f.line_count);
        for (const auto& line : t.lines) {
            if (line.slot_index) max_slot_ = std::max<std::uint64_t>(max_slot_, *line.slot_index);
        }
        const std::size_t index = facts_.size() - 1;
        all.push_back(index);
        // This test is looser than romanization_track, as it does not compare with English: means
        // of 0.40 romanisation and 0.50 English enter this list but do not make a romanisation
        // track.
        if (f.is_latin() && f.line_count > 0 && f.mean_romanization >= 0.35)
            latin_roman.push_back(index);
        // One kana line is enough, whatever the track's dominant script.
        if (f.has_kana_line) kana.push_back(index);
        if (!f.is_latin()) non_latin.push_back(index);
        for (const auto& line : t.lines) {
            if (line.role_source != LyricRoleSource::ParserNative) continue;
            const double source_line = std::floor(line.source_index);
            if (std::isnan(source_line)) continue;  // equal to nothing
            auto& list = native_tracks_by_source_line_[source_line];
            // Tracks are visited by rising index, so a repeat can only be the last entry. Each
            // list is therefore free of duplicates and in order.
            if (list.empty() || list.back() != index) list.push_back(index);
        }
    }
    all_ = TrackSpans(tracks, std::move(all));
    latin_roman_ = TrackSpans(tracks, std::move(latin_roman));
    kana_ = TrackSpans(tracks, std::move(kana));
    non_latin_ = TrackSpans(tracks, std::move(non_latin));
    han_ = TrackSpans(tracks, han_track_indices(*this));
    romanization_ = TrackSpans(tracks, romanization_track_indices(*this));
}

// Finds the tracks holding a parser-native line from the same source line as some line of n. The
// lines of n itself may have any role source.
std::vector<std::size_t> TrackRoleContext::same_source_partners(std::size_t n) const {
    std::vector<std::size_t> out;
    if (native_tracks_by_source_line_.empty()) return out;
    for (const auto& line : (*tracks_)[n].lines) {
        const auto it = native_tracks_by_source_line_.find(std::floor(line.source_index));
        if (it == native_tracks_by_source_line_.end()) continue;
        for (std::size_t u : it->second) {
            if (u != n) out.push_back(u);
        }
    }
    // Tracks that share several source lines with n turn up several times. main_role_score walks
    // this list in step with the track order, so it has to be sorted and free of repeats.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<std::size_t> romanization_track_indices(const TrackRoleContext& context) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < context.size(); ++i) {
        if (context.facts(i).romanization_track) out.push_back(i);
    }
    return out;
}

std::vector<std::size_t> kana_track_indices(const TrackRoleContext& context) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < context.size(); ++i) {
        if (context.facts(i).has_kana_line) out.push_back(i);
    }
    return out;
}

// A single kana line takes a Han-dominant track out of this list and puts it among the kana
// tracks, so the two lists share no track.
std::vector<std::size_t> han_track_indices(const TrackRoleContext& context) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < context.size(); ++i) {
        const auto& f = context.facts(i);
        if (f.is_han() && !f.has_kana_line) out.push_back(i);
    }
    return out;
}

// Rates `other` as translation and as romanisation of `main`. For a kana main and a Han track with
// a match of 1 and both text means 0, translation gets 0.6 + 0.16 + 0.18 = 0.94 and romanisation
// 0.6 - 0.15 - 0.28 = 0.17.
SecondaryRoleScores secondary_role_scores(const TrackRoleFacts& main, const TrackRoleFacts& other,
                                          const TrackPairFacts& match) {
    const double m = 0.6 * match.score;
    const double eng = other.line_count > 0 ? other.mean_english : 0.0;
    const double rom = other.line_count > 0 ? other.mean_romanization : 0.0;
    const bool same_script = main.dominant_script == other.dominant_script;

    // A Latin main track has little use for a romanisation, while Latin text beside another script
    // is what one looks like.
    const double f = main.is_latin() ? -0.55 : other.is_latin() ? 0.32 : -0.15;
    double o = m;
    if (!same_script) o += 0.16;
    if (!main.is_han() && other.is_han()) o += 0.18;
    if (other.is_latin() && eng > 0.28) o += 0.18;

    double translation = 0.22 * eng + o - 0.3 * rom;
    if (same_script) translation -= 0.18;
    double romanization = 0.38 * rom + m + f - 0.38 * eng;
    if (!other.is_latin()) romanization -= 0.28;

    // The explicit roles weigh more than any single text or script term, but they are added to the
    // rest and do not replace it.
    if (other.has_explicit_roles()) {
        if (other.explicit_translation_majority())
            translation += 0.85;
        else
            romanization += 0.85;
    }
    const bool strong =
        other.has_explicit_roles() || match.pair_within_cluster || match.pair_count != 1;
    // One time pair outside a shared cluster may be chance. The 0.94 of a good Han translation
    // falls to 0.47, below the 0.58 that assign_track_roles asks for.
    if (!strong) {
        translation *= 0.5;
        romanization *= 0.4;
    }
    // Clamping comes last, so that the halving works on the full sum and the results can serve as
    // confidences.
    return {clamp01(translation), clamp01(romanization)};
}

// Rates track n as the main track; higher is likelier. The track's own place, timing and length
// give the base, and the other tracks add to it when they look like translations or romanisations
// of n. The script rules at the end then separate kana, Han and Latin tracks. The result has no
// fixed range, and callers that need a confidence scale and clamp it.
double main_role_score(const TrackRoleContext& context, std::size_t n) {
    const auto& t = context.facts(n);
    const double lines = static_cast<double>(t.line_count);
    const double max_lines = static_cast<double>(std::max<std::size_t>(context.max_lines(), 1));
    // With a highest slot of 2, a mean slot of 0 gives 1.2 and a mean of 2 gives 0. Where no slot
    // is above 0, all tracks get 1.0 and the term decides nothing.
    const double slot_part = context.max_slot() > 0
                                 ? 1.2 * (1 - t.mean_slot / static_cast<double>(context.max_slot()))
                                 : 1.0;
    // A fully timed track in the first slot with the most lines starts at 1.2 + 1.4 + 3.0 = 5.6.
    // Explicit roles mark translations and romanisations, hence the large deduction.
    double s = slot_part + 1.4 * t.timed_fraction + 3.0 * lines / max_lines;
    if (t.has_explicit_roles()) s -= 4.0;

    // True for a Latin track that reads like a romanisation and hardly like English. It costs
    // points only if a close non-Latin track exists as well.
    const bool penalty_possible =
        t.is_latin() && t.line_count > 0 && t.mean_english < 0.28 && t.mean_romanization >= 0.28;
    bool latin_roman_partner = false, kana_partner = false, close_non_latin = false;
    double secondary_sum = 0.0, same_source_sum = 0.0;
    const auto& m = context.matrix();
    const auto partners = context.same_source_partners(n);
    auto next_partner = partners.begin();
    // Keeps three yes-or-no facts about the tracks matched with n. Each can only turn true, so the
    // order of the calls does not matter.
    const auto note = [&](std::size_t u, const TrackPairFacts& e) {
        const auto& fu = context.facts(u);
        if (e.score >= 0.35 && fu.is_latin() && fu.line_count > 0 && fu.mean_romanization >= 0.35)
            latin_roman_partner = true;
        if (e.score >= 0.35 && fu.has_kana_line) kana_partner = true;
        if (e.score >= 0.45 && !fu.is_latin()) close_non_latin = true;
    };
    // Adds by the share of pairs that come from one source line: half of them give 1.6, and five
    // in eight reach the cap of 2.0.
    const auto add_same_source = [&](const TrackPairFacts& e) {
        if (e.score >= 0.28 && e.pair_count > 0) {
            same_source_sum += 3.2 * static_cast<double>(e.same_source_native_pairs) /
                               static_cast<double>(e.pair_count);
        }
    };
    // Every other track in order while the secondary sum is below its cap; u ends one past
    // the track that reached it. A track that cannot match n in time scores 0 and adds nothing.
    std::size_t u = context.size();
    context.all_spans().visit_near(n, 0, [&](std::size_t v) {
        if (v == n) return true;
        while (next_partner != partners.end() && *next_partner < v) ++next_partner;
        const bool partner = next_partner != partners.end() && *next_partner == v;
        // One match serves the flags, the secondary sum and the same-source sum, as each call to
        // entry walks the pairs again.
        const TrackPairFacts e = m.entry(n, v);
        note(v, e);
        if (e.score < 0.28) return true;
        const auto r = secondary_role_scores(t, context.facts(v), e);
        secondary_sum += std::max(r.translation, r.romanization);
        // A track that is not a partner has no native line on a source line of n, so its share
        // would be 0 and skipping it loses nothing.
        if (partner && same_source_sum < 2.0) add_same_source(e);
        if (secondary_sum < 3.0) return true;
        // Marks where the searches below resume; a value still equal to the track count means that
        // the walk ended without reaching the cap.
        u = v + 1;
        return false;
    });
    // The sums only grow, so past the cap the rest cannot change the secondary part, and only
    // same-source partners add to the other one; the facts that remain ask whether some track
    // exists. So only the tracks that can still change something are matched: lines at one
    // time make one track each, which would otherwise be matched with every other.
    if (u < context.size()) {
        for (; next_partner != partners.end() && same_source_sum < 2.0; ++next_partner) {
            // Partners before u were counted during the walk, and a second visit would add them
            // twice.
            if (*next_partner < u) continue;
            const TrackPairFacts e = m.entry(n, *next_partner);
            note(*next_partner, e);
            add_same_source(e);
        }
        // Looks from u on for one track of the list that reaches the threshold, and stops there.
        const auto exists = [&](const TrackSpans& list, double threshold) {
            bool found = false;
            list.visit_near(n, u, [&](std::size_t v) {
                found = v != n && m.score(n, v) >= threshold;
                return !found;
            });
            return found;
        };
        if (!latin_roman_partner) latin_roman_partner = exists(context.latin_roman_spans(), 0.35);
        if (!kana_partner) kana_partner = exists(context.kana_spans(), 0.35);
        // This flag is read only together with the penalty, so the search is skipped where the
        // penalty cannot apply.
        if (penalty_possible && !close_non_latin)
            close_non_latin = exists(context.non_latin_spans(), 0.45);
    }
    // The caps keep a document with many tracks from outweighing the track's own length and
    // timing.
    s += std::min(secondary_sum, 3.0);
    s += std::min(same_source_sum, 2.0);
    // A non-Latin track with a romanisation at its side is very likely the text being romanised.
    if (latin_roman_partner && !t.is_latin()) s += 3.2;

    // The second half asks about the whole document: a romanised and a kana track count even if
    // neither matches n in time.
    if ((latin_roman_partner && kana_partner) ||
        (context.any_latin_roman_track() && context.any_kana_line())) {
        // Favours early slots: a mean slot of 0 adds 2.16, while a mean of 2 takes away 1.44.
        s += 1.8 * (1.2 - t.mean_slot);
        if (t.has_kana_line) {
            // In a document with kana and romanisation the Han track is probably the translation.
            // This gain and the loss below set the two 10 points apart, which timing and line
            // count can hardly make up.
            s += 4.8;
        } else if (t.is_han()) {
            s -= 5.2;
            if (t.mean_source_index > 1.15) s -= 1.2;
            // Leaving here skips nothing, as the remaining penalty concerns Latin tracks.
            return s;
        }
    }
    if (penalty_possible && close_non_latin) s -= 4.2;
    return s;
}

// Entry i belongs to track i; both functions that take the scores rely on this.
std::vector<double> main_role_scores(const TrackRoleContext& context) {
    std::vector<double> out;
    reserve_large(out, context.size());
    for (std::size_t i = 0; i < context.size(); ++i) out.push_back(main_role_score(context, i));
    return out;
}

// A kana triple or a Han pair overrides the scores, even if another track rates higher. When the
// scores decide, the first of equal tracks wins and no assignment is given, so all other roles
// follow from their match with the chosen track.
MainTrackChoice choose_main_track(const TrackRoleContext& context,
                                  const std::vector<double>& main_scores) {
    if (context.size() == 1) return {0, RoleAssignment{AssignedRole::Main}};
    if (auto c = kana_path(context)) return std::move(*c);
    if (auto c = pair_path(context)) return std::move(*c);
    MainTrackChoice choice;
    double best = kMinusInfinity;
    for (std::size_t i = 0; i < main_scores.size(); ++i) {
        if (main_scores[i] > best) {
            best = main_scores[i];
            choice.main = i;
        }
    }
    return choice;
}

// The tracks must be the ones the context was built from, in the same order, since facts, scores
// and assignment are all read by index.
void assign_track_roles(std::vector<LyricTrack>& tracks, const TrackRoleContext& context,
                        const std::vector<double>& main_scores, const MainTrackChoice& choice) {
    const std::size_t main = choice.main;
    const auto& fm = context.facts(main);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        auto& track = tracks[i];
        const double s = main_scores[i];
        if (i == main) {
            track.role = LyricTrackRole::Main;
            // A score of 4.5 becomes 0.75; 6 and above become 1, and negative scores become 0.
            track.confidence = clamp01(s / 6);
            track.scores = LyricRoleScores{s, 0.0, 0.0};
            continue;
        }
        const auto& fi = context.facts(i);
        const TrackPairFacts e = context.matrix().entry(main, i);
        const auto r = secondary_role_scores(fm, fi, e);
        const AssignedRole assigned =
            choice.assignment ? (*choice.assignment)[i] : AssignedRole::Unassigned;
        // A role from the chosen triple or pair stands without the thresholds below, so its
        // confidence may be under 0.58.
        if (assigned == AssignedRole::Translation) {
            track.role = LyricTrackRole::Translation;
        } else if (assigned == AssignedRole::Romanization) {
            track.role = LyricTrackRole::Romanization;
        } else if (e.score < 0.25) {
            // Too little shared time to be a companion text. With 40 main lines, a track of the
            // same script needs at least 24 to pass as another version of the main text.
            const bool alternate =
                static_cast<double>(fi.line_count) >= 0.6 * static_cast<double>(fm.line_count) &&
                fi.dominant_script == fm.dominant_script;
            track.role = alternate ? LyricTrackRole::AlternateMain : LyricTrackRole::Unknown;
        } else if (r.translation >= 0.58 || r.romanization >= 0.58) {
            // When both scores are equal, translation wins.
            track.role = r.translation >= r.romanization ? LyricTrackRole::Translation
                                                         : LyricTrackRole::Romanization;
        } else {
            // The track runs along with the main one, but neither its script nor its text says
            // clearly what it is.
            track.role = LyricTrackRole::Secondary;
        }
        switch (track.role) {
            case LyricTrackRole::Translation:
                track.confidence = r.translation;
                break;
            case LyricTrackRole::Romanization:
                track.confidence = r.romanization;
                break;
            case LyricTrackRole::Secondary:
                // Reduced because the role itself is unsure: a better score of 0.5 gives 0.35.
                track.confidence = 0.7 * std::max(r.translation, r.romanization);
                break;
            case LyricTrackRole::AlternateMain:
                track.confidence = clamp01(s / 6);
                break;
            default:
                // Only Unknown gets here, since the main track has left the loop body earlier. No
                // score backs it, so the value is fixed.
                track.confidence = 0.25;
                break;
        }
        // All three scores are stored as computed, whichever role won.
        track.scores = LyricRoleScores{s, r.translation, r.romanization};
    }
}

}  // namespace tavro::lyrics
