/*
 * Merges the parallel tracks of a lyric document into one list of timed lines, each with a main
 * text and optional translation, romanisation and secondary texts, then turns those into display
 * lines in seconds. build_semantic_lines walks the display track, attaches the time-matched lines
 * of the role tracks and marks them as taken. Lines left untaken are grouped by cluster, and each
 * group either joins the display line of its cluster or becomes a line of its own led by its
 * best-scoring member. The walk must go in ascending display order, and sorting and deduplication
 * must come last, because the pair cursors and the cluster lookup rely on display positions.
 */
#include "music/lyrics/semantic_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_map>

#include "music/lyrics/large_reserve.h"
#include "music/lyrics/script_heuristics.h"
#include "music/lyrics/text_measures.h"
#include "support/icu/unicode_text.h"

namespace tavro::lyrics {

namespace {

bool is_latin(const LyricTrackLine& l) {
    return l.script_profile.dominant_script == LyricScript::Latin;
}

// Dominance is not exclusiveness: a line counted as Han here may still hold some kana, so is_han
// and is_kana_line can both be true of it. Callers that treat the two differently must mind the
// order of their tests.
bool is_han(const LyricTrackLine& l) {
    return l.script_profile.dominant_script == LyricScript::Han;
}

// A word list that is present but empty counts as no words.
bool has_words(const LyricTrackLine& l) {
    return l.words && !l.words->empty();
}

// Mixed text counts with the CJK scripts here.
int script_family(LyricScript s) {
    // The numbers are only compared for equality, so their order means nothing. Han, Kana and
    // Mixed share a family, so a kana orphan matches a display track whose dominant script is Han.
    switch (s) {
        case LyricScript::Latin:
            return 0;
        case LyricScript::Han:
        case LyricScript::Kana:
        case LyricScript::Mixed:
            return 1;
        case LyricScript::Hangul:
            return 2;
        case LyricScript::Other:
            break;
    }
    return 3;
}

// One term of orphan_main_score. A main track gains 1.2 and a background or metadata track loses
// 2.4, a gap of 3.6 that the position term alone can outweigh, since that ranges from 2.8 down to
// -1.4.
double role_weight(LyricTrackRole role) {
    switch (role) {
        case LyricTrackRole::Main:
        case LyricTrackRole::AlternateMain:
            return 1.2;
        case LyricTrackRole::Translation:
        case LyricTrackRole::Romanization:
            return -0.6;
        case LyricTrackRole::Secondary:
        case LyricTrackRole::Unknown:
            return 0.4;
        case LyricTrackRole::Background:
        case LyricTrackRole::Metadata:
            return -2.4;
    }
    return 0.0;
}

bool has_kana_line(const LyricTrack& t) {
    return std::any_of(t.lines.begin(), t.lines.end(),
                       [](const LyricTrackLine& l) { return is_kana_line(l); });
}

// explicit beats parser-native beats heuristic; missing lines and absent sources count as
// neither.
LyricRoleSource strongest_source(std::initializer_list<const LyricTrackLine*> lines) {
    // A native source is only remembered, not returned, because a later line in the list may still
    // be explicit. A list with nothing but null lines ends as Heuristic.
    bool native = false;
    for (const auto* l : lines) {
        if (!l || !l->role_source) continue;
        if (*l->role_source == LyricRoleSource::Explicit) return LyricRoleSource::Explicit;
        if (*l->role_source == LyricRoleSource::ParserNative) native = true;
    }
    return native ? LyricRoleSource::ParserNative : LyricRoleSource::Heuristic;
}

// An untaken line with its position in the document. The pointer refers into the document's own
// tracks, so it holds only while those stay unchanged.
struct OrphanLine {
    std::size_t track_index;
    std::size_t line_index;
    const LyricTrackLine* line;
};

// What orphan_main_score reads of a whole group, worked out once per group.
struct OrphanGroupFacts {
    double median_source_index = 0;  // element floor(n / 2) of the sorted source indices
    bool has_kana = false;
    bool has_latin = false;
    bool has_han = false;
    // Stays 0 when the group has no non-Latin member. That is harmless because the score reads it
    // only for a non-Latin line, whose presence has already set it.
    double min_non_latin_source_index = 0;  // smallest among the non-Latin members
};

// Collects the facts in one pass over the group. The group must not be empty, since the median
// reads an element of the sorted indices; the caller asks only for groups of two or more.
OrphanGroupFacts group_facts(const std::vector<OrphanLine>& group) {
    OrphanGroupFacts g;
    std::vector<double> indices;
    indices.reserve(group.size());
    bool any_non_latin = false;
    for (const auto& m : group) {
        const auto& l = *m.line;
        indices.push_back(l.source_index);
        if (is_kana_line(l)) g.has_kana = true;
        if (is_han(l)) g.has_han = true;
        if (is_latin(l)) {
            g.has_latin = true;
        } else if (!any_non_latin || l.source_index < g.min_non_latin_source_index) {
            any_non_latin = true;
            g.min_non_latin_source_index = l.source_index;
        }
    }
    // A total order, so that a value that does not compare cannot upset the sort.
    std::sort(indices.begin(), indices.end(),
              [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
    // With an even count this is the upper of the two middle values: indices 4 and 5 give 5, so
    // the later line of a pair sits on the median.
    g.median_source_index = indices[indices.size() / 2];
    return g;
}

double orphan_main_score(const LyricTrack& display, bool display_has_kana, const LyricTrack& track,
                         const LyricTrackLine& line, const OrphanGroupFacts& g,
                         TextMeasures& measures) {
    const bool kana = is_kana_line(line);
    // Closeness to the median position: 2.8 on it, 0.6 one index away, and the floor of -1.4 from
    // two away, where the formula would give -1.6. The floor keeps a distant line from being ruled
    // out by position alone.
    double v = std::max(2.8 - 2.2 * std::abs(line.source_index - g.median_source_index), -1.4);
    // A line that carries an explicit role ends 2.0 below an untagged one, whichever role it
    // names.
    v += line.explicit_role ? -1.0 : 1.0;
    if (has_words(line)) v += 0.8;
    if (script_family(line.script_profile.dominant_script) ==
        script_family(display.dominant_script))
        v += 0.9;
    v += role_weight(track.role);
    // A kana line also sets g.has_kana, so under a display track with kana it collects this 2.2
    // and the next, 4.4 in all.
    if (display_has_kana && kana) v += 2.2;
    if (g.has_kana) {
        // Kana is tested before Han because a mostly Han line may contain kana; such a line must
        // gain 2.2 here, not lose it.
        if (kana)
            v += 2.2;
        else if (is_han(line))
            v += -2.2;
    }
    if (!is_latin(line)) {
        // Beside a Latin member, the non-Latin line that comes first in the source is favoured by
        // 2.4 and later ones lose 1.4. The 0.01 tolerance stands in for equality of floating-point
        // indices.
        if (g.has_latin)
            v += std::abs(line.source_index - g.min_non_latin_source_index) < 0.01 ? 2.4 : -1.4;
        if (is_han(line) && display_has_kana && g.has_kana) v += -0.8;
    } else {
        // The two margins leave a neutral band. English 0.50 against romanisation 0.45 meets
        // neither 0.57 nor 0.58, so the score stays as it is.
        const auto scores = measures.scores(line.text);
        if (scores.english >= scores.romanization + 0.12)
            v += 1.8;
        else if (scores.romanization >= scores.english + 0.08)
            v += -1.4;
        // The largest single bonus: among Han lines, a line of real English words is lifted
        // towards the lead, even from a position off the median.
        if (g.has_han && measures.english_words(line.text)) v += 3.2;
    }
    return v;
}

// Decides whether x may fill the romanisation slot beside the anchor. A track role or an explicit
// tag settles it without looking at the text; otherwise x must be Latin under a non-Latin anchor
// and must score like a romanisation.
bool is_roman_candidate(const LyricTrackLine& anchor, LyricTrackRole role, const LyricTrackLine& x,
                        TextMeasures& measures) {
    if (role == LyricTrackRole::Romanization) return true;
    if (role == LyricTrackRole::Secondary && x.explicit_role == LyricExplicitRole::Roman)
        return true;
    if (!is_latin(x) || is_latin(anchor)) return false;
    const auto s = measures.scores(x.text);
    // A near miss passes only when x stands before the anchor in the source. With romanisation
    // 0.30 and English 0.35, 0.38 reaches 0.35, so x is accepted ahead of the anchor and refused
    // after it.
    return s.romanization >= s.english ||
           (s.romanization + 0.08 >= s.english && anchor.source_index > x.source_index);
}

// Latin text under a non-Latin anchor passes only by role or tag, never by script. Two Latin lines
// likewise need a role or tag.
bool is_translation_candidate(const LyricTrackLine& anchor, LyricTrackRole role,
                              const LyricTrackLine& x) {
    if (role == LyricTrackRole::Translation) return true;
    if (role == LyricTrackRole::Secondary && x.explicit_role == LyricExplicitRole::Translation)
        return true;
    if (is_latin(anchor) && !is_latin(x)) return true;
    if (!is_latin(anchor) && !is_latin(x)) {
        // Between two non-Latin lines, the later one in the source is taken as the translation. A
        // Han line beside a kana anchor qualifies in either order.
        if (x.source_index > anchor.source_index) return true;
        if (is_han(x) && is_kana_line(anchor)) return true;
    }
    return false;
}

// The pairs of one role track with the display track, read in display-line order.
struct RoleTrackPairs {
    std::size_t track_index;
    const LyricTrack* track;
    TrackLineMatch match;
    // Moves forward only, so a full walk over the display lines costs one pass over the pairs. It
    // relies on match.pairs being ordered by main_index.
    std::size_t cursor = 0;

    // The pair whose main index is i; i never decreases between calls.
    const LinePair* pair_for(std::size_t i) {
        while (cursor < match.pairs.size() && match.pairs[cursor].main_index < i) ++cursor;
        // The cursor stays on the pair it returns, so asking again for the same i gives the same
        // pair. A display line without a pair gives null.
        if (cursor < match.pairs.size() && match.pairs[cursor].main_index == i)
            return &match.pairs[cursor];
        return nullptr;
    }
};

// Matches each track of the role against the display track once, up front. The results keep
// pointers into doc, which must outlive them.
std::vector<RoleTrackPairs> role_track_pairs(const LyricDocument& doc, const LyricTrack& display,
                                             LyricTrackRole role) {
    const auto tracks = collect_role_tracks(doc, role);
    std::vector<RoleTrackPairs> out;
    out.reserve(tracks.size());
    for (const auto& [index, track] : tracks)
        out.push_back({index, track, match_lines_by_time(display, *track)});
    return out;
}

// One flag per line of every track, in one list (many tracks may hold a line each).
class TakenLines {
  public:
    explicit TakenLines(const std::vector<LyricTrack>& tracks) {
        first_.reserve(tracks.size());
        std::size_t lines = 0;
        for (const auto& t : tracks) {
            first_.push_back(lines);
            lines += t.lines.size();
        }
        taken_.assign(lines, false);
    }
    void take(std::size_t track, std::size_t line) { taken_[first_[track] + line] = true; }
    bool taken(std::size_t track, std::size_t line) const { return taken_[first_[track] + line]; }

  private:
    std::vector<std::size_t> first_;  // each track's first flag
    std::vector<bool> taken_;
};

// The first accepted line, among the role tracks in order, paired with display line i.
const LyricTrackLine* find_attached(std::vector<RoleTrackPairs>& role_tracks,
                                    const LyricTrack& display, std::size_t i, TakenLines& taken) {
    for (auto& rt : role_tracks) {
        const LinePair* pair = rt.pair_for(i);
        if (!pair) continue;
        const auto& other = rt.track->lines[pair->other_index];
        // A refused pair does not end the search; the next track of the role gets its turn. The
        // refused line stays untaken and may come back as an orphan.
        if (!lyric_line_pair_accept(rt.match, *pair, display.lines[i], other)) continue;
        // Taking the line here is what keeps it from being emitted a second time as an orphan.
        // Tracks after this one are not consulted, so their lines for this position stay free.
        taken.take(rt.track_index, pair->other_index);
        return &other;
    }
    return nullptr;
}

// The texts of every accepted line, among the secondary tracks in order, paired with display
// line i; repeated and empty texts as they are.
std::vector<SharedText> collect_secondary_texts(std::vector<RoleTrackPairs>& secondaries,
                                                const LyricTrack& display, std::size_t i,
                                                TakenLines& taken) {
    std::vector<SharedText> texts;
    for (auto& rt : secondaries) {
        const LinePair* pair = rt.pair_for(i);
        if (!pair) continue;
        const auto& other = rt.track->lines[pair->other_index];
        if (!lyric_line_pair_accept(rt.match, *pair, display.lines[i], other)) continue;
        texts.push_back(other.text);
        taken.take(rt.track_index, pair->other_index);
    }
    return texts;
}

// Offers x to the first free slot that suits it: romanisation, then translation, then the
// secondary texts. A filled slot is not overwritten, so the order in which callers pass lines
// decides which one wins. Text equal to the main text is dropped.
void attach_secondary(SemanticLyricLine& s, const LyricTrackLine& anchor, LyricTrackRole role,
                      const LyricTrackLine& x, TextMeasures& measures) {
    if (x.text == s.main_text) return;
    if (!s.roman_text && is_roman_candidate(anchor, role, x, measures)) {
        s.roman_text = x.text;
        // The words are aligned with the anchor, so the anchor must be the line whose text and
        // words s carries as its main ones.
        s.roman_words = roman_words_for_line(anchor, &x);
        return;
    }
    if (!s.translation_text && is_translation_candidate(anchor, role, x)) {
        s.translation_text = x.text;
        return;
    }
    if (x.text.empty()) return;
    if (!s.secondary_texts) s.secondary_texts.emplace();
    auto& texts = *s.secondary_texts;
    // Each text is kept once, in order of arrival.
    if (std::find(texts.begin(), texts.end(), x.text) == texts.end()) texts.push_back(x.text);
}

// Promotes a supposed romanisation that reads as English: it becomes the main text and the former
// non-Latin main text becomes the translation. Nothing changes when a translation is already
// present, though one made only of whitespace counts as absent. The line keeps its times.
SemanticLyricLine fix_roman(SemanticLyricLine s, TextMeasures& measures) {
    if (!s.roman_text) return s;
    if (s.translation_text && !trim_unicode_whitespace_view(*s.translation_text).empty()) return s;
    if (!measures.english_words(*s.roman_text)) return s;
    if (measures.profile(s.main_text).dominant_script == LyricScript::Latin) return s;
    // The main text must move out before the romanisation moves in, or it would be lost. The main
    // words are replaced too, and end up absent if the romanisation had none, so words never
    // belong to a different text.
    s.translation_text = std::move(s.main_text);
    s.main_text = std::move(*s.roman_text);
    s.main_words = std::move(s.roman_words);
    s.roman_text.reset();
    s.roman_words.reset();
    return s;
}

}  // namespace

// Accepts a time match on any one of four grounds, from nearness down to the overall fit of the
// tracks. A shared cluster or a role source stronger than heuristic is enough at any distance.
bool lyric_line_pair_accept(const TrackLineMatch& match, const LinePair& pair,
                            const LyricTrackLine& main, const LyricTrackLine& other) {
    const std::int64_t d = std::llabs(pair.delta_ms);
    if (d <= 50) return true;
    if (main.cluster_index && other.cluster_index && *main.cluster_index == *other.cluster_index)
        return true;
    if (other.role_source == LyricRoleSource::Explicit ||
        other.role_source == LyricRoleSource::ParserNative)
        return true;
    // The weakest ground needs both tracks to match well overall. A gap of 200 ms passes with
    // ratios 0.80 and 0.75, but not with 0.80 and 0.70.
    return match.main_ratio >= 0.75 && match.other_ratio >= 0.75 && d <= 300;
}

// The document index travels with the pointer because the taken flags are addressed by it.
std::vector<std::pair<std::size_t, const LyricTrack*>> collect_role_tracks(
    const LyricDocument& document, LyricTrackRole role) {
    std::vector<std::pair<std::size_t, const LyricTrack*>> out;
    for (std::size_t i = 0; i < document.tracks.size(); ++i) {
        if (document.tracks[i].role == role) out.emplace_back(i, &document.tracks[i]);
    }
    return out;
}

// Words without a romanisation are skipped, so the result can be shorter than the input. Each kept
// word carries its source word's exact times, which is how display_words_for_line finds it again.
std::vector<LyricWord> roman_words_from_words(const std::vector<LyricWord>& words) {
    std::vector<LyricWord> out;
    for (const auto& w : words) {
        if (w.roman_text && !w.roman_text->empty())
            out.push_back({*w.roman_text, w.start_ms, w.end_ms, std::nullopt});
    }
    return out;
}

// The main line's own word romanisations win, even when only some words have one. Otherwise the
// romanised line's words are used, if they pair one to one with the main words in count and time;
// a single mismatch rejects the whole list.
std::optional<std::vector<LyricWord>> roman_words_for_line(const LyricTrackLine& main,
                                                           const LyricTrackLine* roman) {
    if (!main.words) return std::nullopt;
    const auto& words = *main.words;
    if (std::any_of(words.begin(), words.end(),
                    [](const LyricWord& w) { return w.roman_text && !w.roman_text->empty(); }))
        return roman_words_from_words(words);
    if (!roman || !roman->words || roman->words->size() != words.size()) return std::nullopt;
    const auto& rw = *roman->words;
    // Widened to signed 64-bit first, because 100 - 150 in unsigned 32-bit arithmetic would wrap
    // to 4294967246 instead of giving a distance of 50.
    const auto near = [](std::uint32_t a, std::uint32_t b) {
        return std::llabs(static_cast<long long>(a) - static_cast<long long>(b)) <= 120;
    };
    for (std::size_t k = 0; k < words.size(); ++k) {
        if (!near(words[k].start_ms, rw[k].start_ms) || !near(words[k].end_ms, rw[k].end_ms))
            return std::nullopt;
    }
    return rw;
}

// Works with measures of its own for a single call; build_semantic_lines shares one object across
// its whole run instead.
void attach_secondary_text(SemanticLyricLine& s, const LyricTrackLine& anchor, LyricTrackRole role,
                           const LyricTrackLine& x) {
    TextMeasures measures;
    attach_secondary(s, anchor, role, x, measures);
}

SemanticLyricLine fix_roman_translation(SemanticLyricLine s) {
    TextMeasures measures;
    return fix_roman(std::move(s), measures);
}

// Compacts the list in place, keeping the first of each run with equal times and main text.
// Comparison is with the last kept line only, so duplicates must be adjacent. What a dropped line
// holds besides these is not merged into the kept one.
std::vector<SemanticLyricLine> dedupe_semantic_lines(std::vector<SemanticLyricLine> sorted) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (kept > 0) {
            const auto& last = sorted[kept - 1];
            const auto& s = sorted[i];
            if (last.start_ms == s.start_ms && last.end_ms == s.end_ms &&
                last.main_text == s.main_text)
                continue;
        }
        // Until something has been dropped, both positions are equal, and the test avoids moving
        // an element onto itself.
        if (kept != i) sorted[kept] = std::move(sorted[i]);
        ++kept;
    }
    sorted.erase(sorted.begin() + static_cast<std::ptrdiff_t>(kept), sorted.end());
    return sorted;
}

std::vector<SemanticLyricLine> build_semantic_lines(const LyricDocument& doc) {
    const auto& tracks = doc.tracks;
    // The track count stands for "not found". The display track is the first with the requested
    // id, or failing that the first Main track; without either the result is empty.
    std::size_t d = tracks.size();
    if (doc.display_track_id) {
        for (std::size_t i = 0; i < tracks.size() && d == tracks.size(); ++i) {
            if (tracks[i].id == *doc.display_track_id) d = i;
        }
    }
    for (std::size_t i = 0; i < tracks.size() && d == tracks.size(); ++i) {
        if (tracks[i].role == LyricTrackRole::Main) d = i;
    }
    if (d == tracks.size()) return {};
    const LyricTrack& display = tracks[d];

    // Only the role tracks' matches are ever read.
    auto translations = role_track_pairs(doc, display, LyricTrackRole::Translation);
    auto romanizations = role_track_pairs(doc, display, LyricTrackRole::Romanization);
    auto secondaries = role_track_pairs(doc, display, LyricTrackRole::Secondary);
    TakenLines taken(tracks);
    TextMeasures measures;

    std::vector<SemanticLyricLine> result;
    reserve_large(result, display.lines.size());
    // Must ascend, since the pair cursors cannot go back. Exactly one line is pushed per step, so
    // result[i] belongs to display line i until the final sort; the orphan stage depends on that.
    for (std::size_t i = 0; i < display.lines.size(); ++i) {
        const LyricTrackLine& line = display.lines[i];
        const LyricTrackLine* main = &line;
        const LyricTrackLine* tr = find_attached(translations, display, i, taken);
        const LyricTrackLine* ro = find_attached(romanizations, display, i, taken);
        // An English translation of a non-Latin line takes the lead, and the display line becomes
        // its translation. The romanised line is let go but stays taken, so it does not return as
        // an orphan.
        if (tr && is_latin(*tr) && !is_latin(*main) && measures.english_words(tr->text)) {
            main = tr;
            tr = &line;
            ro = nullptr;
        } else if (ro && is_latin(*ro) && !is_latin(*main) && measures.english_words(ro->text)) {
            main = ro;
            tr = &line;
            ro = nullptr;
        } else if (tr && is_han(*main) && is_kana_line(*tr)) {
            // A kana line paired with a Han display line becomes the main text, and the Han line
            // becomes its translation.
            std::swap(main, tr);
        }

        auto secondary = collect_secondary_texts(secondaries, display, i, taken);

        SemanticLyricLine s;
        // Times and words come from whichever line now leads, not necessarily from the display
        // line.
        s.start_ms = main->start_ms;
        s.end_ms = main->end_ms;
        s.main_text = main->text;
        s.main_words = main->words;
        if (tr) s.translation_text = tr->text;
        if (ro) s.roman_text = ro->text;
        s.roman_words = roman_words_for_line(*main, ro);
        if (!secondary.empty()) s.secondary_texts = std::move(secondary);
        s.confidence = strongest_source({main, tr, ro});
        result.push_back(fix_roman(std::move(s), measures));
    }

    // Orphans: lines of other tracks that no display line took, grouped by cluster (a line
    // without one would group with the others like it, ahead of every cluster).
    std::map<std::optional<std::uint64_t>, std::vector<OrphanLine>> groups;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        if (tracks[t].id == display.id) continue;
        for (std::size_t l = 0; l < tracks[t].lines.size(); ++l) {
            if (!taken.taken(t, l)) {
                const auto& line = tracks[t].lines[l];
                groups[line.cluster_index].push_back({t, l, &line});
            }
        }
    }

    // The first display line of each cluster that holds orphans, and every line of those
    // clusters in document order (a cluster holds at most three, so the anchor search stays
    // short). Only orphans ask for them, and most texts leave none.
    std::unordered_map<std::uint64_t, std::size_t> display_of_cluster;
    std::unordered_map<std::uint64_t, std::vector<const LyricTrackLine*>> cluster_lines;
    if (!groups.empty()) {
        for (std::size_t j = 0; j < display.lines.size(); ++j) {
            const auto c = display.lines[j].cluster_index;
            // try_emplace keeps the first display line of a cluster; later ones in the same
            // cluster do not replace it.
            if (c && groups.contains(c)) display_of_cluster.try_emplace(*c, j);
        }
        for (const auto& t : tracks) {
            for (const auto& l : t.lines) {
                if (l.cluster_index && display_of_cluster.contains(*l.cluster_index))
                    cluster_lines[*l.cluster_index].push_back(&l);
            }
        }
    }

    const bool display_has_kana = has_kana_line(display);
    for (const auto& [cluster, group] : groups) {
        if (cluster) {
            if (const auto it = display_of_cluster.find(*cluster); it != display_of_cluster.end()) {
                SemanticLyricLine& s = result[it->second];
                const LyricTrackLine* anchor = nullptr;
                // The main text may have come from a translation or romanisation, so the anchor is
                // searched by text across the cluster rather than assumed to be the display line.
                // If no line carries that text, the group becomes a line of its own below.
                for (const auto* l : cluster_lines[*cluster]) {
                    if (l->text == s.main_text) {
                        anchor = l;
                        break;
                    }
                }
                if (anchor) {
                    for (const auto& m : group)
                        attach_secondary(s, *anchor, tracks[m.track_index].role, *m.line, measures);
                    continue;
                }
            }
        }
        // A lone orphan leads without being scored.
        std::size_t rep = 0;
        if (group.size() > 1) {
            const auto facts = group_facts(group);
            const auto score = [&](const OrphanLine& m) {
                return orphan_main_score(display, display_has_kana, tracks[m.track_index], *m.line,
                                         facts, measures);
            };
            double best = score(group[0]);
            for (std::size_t k = 1; k < group.size(); ++k) {
                const double v = score(group[k]);
                if (!(best > v)) {  // later members win ties
                    rep = k;
                    best = v;
                }
            }
        }
        const LyricTrackLine& r = *group[rep].line;
        SemanticLyricLine s;
        s.start_ms = r.start_ms;
        s.end_ms = r.end_ms;
        s.main_text = r.text;
        s.main_words = r.words;
        // The whole group counts towards the confidence, including members whose text was dropped
        // as a repeat.
        bool any_explicit = false, any_native = false;
        for (std::size_t k = 0; k < group.size(); ++k) {
            const auto& m = *group[k].line;
            if (m.role_source == LyricRoleSource::Explicit) any_explicit = true;
            if (m.role_source == LyricRoleSource::ParserNative) any_native = true;
            // The other members are attached in document order against the chosen line, so the
            // first suitable one gets each slot.
            if (k != rep) attach_secondary(s, r, tracks[group[k].track_index].role, m, measures);
        }
        s.confidence = any_explicit ? LyricRoleSource::Explicit
                       : any_native ? LyricRoleSource::ParserNative
                                    : LyricRoleSource::Heuristic;
        result.push_back(fix_roman(std::move(s), measures));
    }

    // Orders by time alone. The stable sort then leaves display lines ahead of orphans with the
    // same times, so deduplication keeps the display line of an equal pair when they are adjacent.
    const auto before = [](const SemanticLyricLine& a, const SemanticLyricLine& b) {
        if (a.start_ms != b.start_ms) return a.start_ms < b.start_ms;
        return a.end_ms < b.end_ms;
    };
    // Without orphans the lines are already in order.
    if (!std::is_sorted(result.begin(), result.end(), before))
        std::stable_sort(result.begin(), result.end(), before);
    return dedupe_semantic_lines(std::move(result));
}

// Gives each main word its times in seconds and a romanisation, found by exact start and end among
// the romanised words or else taken from the word itself.
std::vector<DisplayLyricWord> display_words_for_line(const SemanticLyricLine& s) {
    std::vector<DisplayLyricWord> out;
    if (!s.main_words) return out;
    // The romanised words by (start, end, position), so that the first with a word's exact
    // times is found by search.
    std::vector<std::size_t> by_time;
    if (s.roman_words) {
        const auto& rw = *s.roman_words;
        by_time.resize(rw.size());
        for (std::size_t k = 0; k < rw.size(); ++k) by_time[k] = k;
        // Position breaks ties, which makes the order total: of two romanised words with the same
        // times, the search meets the earlier one.
        std::sort(by_time.begin(), by_time.end(), [&](std::size_t a, std::size_t b) {
            if (rw[a].start_ms != rw[b].start_ms) return rw[a].start_ms < rw[b].start_ms;
            if (rw[a].end_ms != rw[b].end_ms) return rw[a].end_ms < rw[b].end_ms;
            return a < b;
        });
    }
    reserve_large(out, s.main_words->size());
    for (const auto& w : *s.main_words) {
        DisplayLyricWord dw;
        dw.text = w.text;
        dw.start = static_cast<double>(w.start_ms) / 1000.0;
        dw.end = static_cast<double>(w.end_ms) / 1000.0;
        const LyricWord* same_time = nullptr;
        if (s.roman_words) {
            const auto& rw = *s.roman_words;
            // Finds the first entry not before the word's times. This comparison must agree with
            // the sort above on start and end, or the binary search would miss words; the equality
            // test after it rejects a mere neighbour.
            const auto it = std::lower_bound(by_time.begin(), by_time.end(), w,
                                             [&](std::size_t k, const LyricWord& key) {
                                                 if (rw[k].start_ms != key.start_ms)
                                                     return rw[k].start_ms < key.start_ms;
                                                 return rw[k].end_ms < key.end_ms;
                                             });
            if (it != by_time.end() && rw[*it].start_ms == w.start_ms && rw[*it].end_ms == w.end_ms)
                same_time = &rw[*it];
        }
        // A word matched by time settles the matter even when its text is empty: the romanisation
        // then stays unset and the word's own is not consulted.
        if (same_time) {
            if (!same_time->text.empty()) dw.romaji = same_time->text;
        } else if (w.roman_text && !w.roman_text->empty()) {
            dw.romaji = *w.roman_text;
        }
        out.push_back(std::move(dw));
    }
    return out;
}

// Converts milliseconds to seconds, so 1500 becomes 1.5, and flattens the optional texts. A
// missing translation becomes a default-constructed text.
DisplayLyricLine to_display_line(const SemanticLyricLine& s) {
    DisplayLyricLine d;
    d.time = static_cast<double>(s.start_ms) / 1000.0;
    d.end_time = static_cast<double>(s.end_ms) / 1000.0;
    d.text = s.main_text;
    d.translation = s.translation_text.value_or(SharedText());
    if (s.roman_text) {
        d.romaji = *s.roman_text;
    } else if (s.roman_words) {
        // Without a romanised line, the words are joined with no separator: "ki" and "mi" give
        // "kimi". Spacing appears only if the words themselves contain it.
        std::string romaji;
        for (const auto& w : *s.roman_words) romaji += w.text;
        d.romaji = std::move(romaji);
    }
    if (s.main_words && !s.main_words->empty()) d.words = display_words_for_line(s);
    if (s.secondary_texts) d.secondary = *s.secondary_texts;
    return d;
}

std::vector<DisplayLyricLine> build_display_lines(const std::vector<SemanticLyricLine>& lines) {
    std::vector<DisplayLyricLine> out;
    out.reserve(lines.size());
    for (const auto& s : lines) out.push_back(to_display_line(s));
    return out;
}

}  // namespace tavro::lyrics
