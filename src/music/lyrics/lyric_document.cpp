#include "music/lyrics/lyric_document.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "music/lyrics/lyric_text.h"
#include "music/lyrics/script_heuristics.h"
#include "music/lyrics/text_measures.h"
#include "music/lyrics/time_order.h"
#include "music/lyrics/track_roles.h"
#include "support/icu/unicode_text.h"

namespace tavro::lyrics {

namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
constexpr std::uint64_t kNoNeighbour = 1073741823;

bool is_blank(std::string_view s) {
    return trim_unicode_whitespace_view(s).empty();
}

std::string line_id(std::size_t i, const char* kind) {
    return "parsed:" + std::to_string(i) + ":" + kind;
}

bool is_vague(LyricScript s) {
    return s == LyricScript::Mixed || s == LyricScript::Other;
}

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

// Whether `line` joins cluster G, whose start it is within tolerance of.
bool joins_cluster(const std::vector<LyricTrackLine>& lines, const LineCluster& g,
                   const LyricTrackLine& line) {
    const auto members = [&](auto pred) {
        for (std::size_t k = g.first; k < g.first + g.count; ++k) {
            if (pred(lines[k])) return true;
        }
        return false;
    };
    if (line.start_ms == lines[g.first].start_ms) return true;
    if (members([](const LyricTrackLine& l) { return l.explicit_role.has_value(); })) return true;
    if (line.explicit_role) return true;
    const bool kana = is_kana_line(line);
    const LyricScript script = line.script_profile.dominant_script;
    if (kana) return !members([](const LyricTrackLine& l) { return is_kana_line(l); });
    if (is_vague(script)) return true;
    return !members(
        [&](const LyricTrackLine& l) { return l.script_profile.dominant_script == script; });
}

// A track while lines are being placed: which sorted lines it holds, and the running sums
// behind its means and summary. The lines move into the track once all are placed.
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

// A new track takes its script, format and timing from its first line.
TrackInProgress open_track(const LyricTrackLine& line, std::size_t index) {
    TrackInProgress t;
    t.dominant_script = line.script_profile.dominant_script;
    t.first_format = line.source_format;
    add_line(t, line, index);
    return t;
}

// The dominant script of the track's lines, from the running sums (its format and timing
// follow from one_format and has_words when the track is built).
void refresh_track_summary(TrackInProgress& t) {
    const std::uint64_t total =
        t.script_sums[0] + t.script_sums[1] + t.script_sums[2] + t.script_sums[3];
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
    const bool mixed =
        runner_up > 0 && static_cast<double>(t.script_sums[top]) < 0.7 * static_cast<double>(total);
    t.dominant_script = mixed ? LyricScript::Mixed : kOrder[top];
}

LyricTrack finished_track(std::size_t number, const TrackInProgress& t) {
    LyricTrack track;
    track.id = "track:" + std::to_string(number);
    track.role = LyricTrackRole::Unknown;
    track.dominant_script = t.dominant_script;
    track.source_format =
        t.one_format ? track_source_format(t.first_format) : LyricTrackSourceFormat::Mixed;
    track.timing_mode = t.has_words ? LyricTimingMode::Word : LyricTimingMode::Line;
    return track;
}

// Moves the sorted lines into their tracks. The largest track keeps the sorted list's own
// storage: the other tracks' lines move out first, then its lines close up in place (a track's
// lines are in sorted order).
std::vector<LyricTrack> finish_tracks(const std::vector<TrackInProgress>& tracks,
                                      std::vector<LyricTrackLine> sorted) {
    std::vector<LyricTrack> out;
    out.reserve(tracks.size());
    std::size_t largest = 0;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        out.push_back(finished_track(t, tracks[t]));
        if (tracks[t].lines.size() > tracks[largest].lines.size()) largest = t;
    }
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        if (t == largest) continue;
        auto& lines = out[t].lines;
        lines.reserve(tracks[t].lines.size());
        for (std::size_t i : tracks[t].lines) lines.push_back(std::move(sorted[i]));
    }
    std::size_t kept = 0;
    for (std::size_t i : tracks[largest].lines) {
        if (i != kept) sorted[kept] = std::move(sorted[i]);
        ++kept;
    }
    sorted.erase(sorted.begin() + static_cast<std::ptrdiff_t>(kept), sorted.end());
    // Many short tracks (lines at one time) leave the largest a small part of the storage.
    if (kept < sorted.capacity() / 2) sorted.shrink_to_fit();
    out[largest].lines = std::move(sorted);
    return out;
}

double slot_fit(const TrackInProgress& t, const LyricTrackLine& line, std::size_t p,
                std::uint64_t g) {
    if (t.last_cluster == g || line.start_ms <= t.last_start) return kMinusInfinity;
    double r;
    const bool explicit_track = t.explicit_translations > 0 || t.explicit_romans > 0;
    if (explicit_track) {
        if (!line.explicit_role) {
            r = 0.0;
        } else {
            const auto majority = t.explicit_translations >= t.explicit_romans
                                      ? LyricExplicitRole::Translation
                                      : LyricExplicitRole::Roman;
            if (*line.explicit_role != majority) return kMinusInfinity;
            r = 6.0;
        }
    } else {
        r = line.explicit_role ? 1.2 : 0.0;
    }
    const LyricScript ts = t.dominant_script;
    const LyricScript ls = line.script_profile.dominant_script;
    const double s = ts == ls                                 ? 4.0
                     : is_vague(ts) || is_vague(ls)           ? 1.2
                     : script_family(ts) == script_family(ls) ? 0.8
                                                              : -2.2;
    const double pos =
        std::max(2.2 - 1.35 * std::abs(t.mean_slot() - static_cast<double>(p)), -1.8);
    const double x =
        std::max(1.4 - 0.35 * std::abs(t.mean_source_index() - line.source_index), -1.0);
    const double c = t.last_cluster + 1 == g ? 1.2 : 0.4;
    double fit = r + s + pos + x + c;
    if (ts == ls && !line.explicit_role && line.start_ms - t.last_start <= 119) fit -= 1.4;
    return fit;
}

}  // namespace

std::vector<LyricWord> roman_words_of_line(const ParsedLyricLine& line) {
    std::vector<LyricWord> out;
    if (!line.words) return out;
    for (const auto& w : *line.words) {
        if (w.roman_text && !is_blank(*w.roman_text))
            out.push_back({*w.roman_text, w.start_ms, w.end_ms, std::nullopt});
    }
    return out;
}

std::vector<LyricTrackLine> flatten_candidate_lines(std::vector<ParsedLyricLine> lines) {
    std::vector<LyricTrackLine> out;
    out.reserve(lines.size());
    TextMeasures measures;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto& c = lines[i];
        const auto base = [&](const char* kind, double source_index) {
            LyricTrackLine l;
            l.id = line_id(i, kind);
            l.start_ms = c.start_ms;
            l.end_ms = std::max(c.start_ms, c.end_ms);
            l.source_index = source_index;
            l.source_format = c.format;
            return l;
        };
        auto roman_words = roman_words_of_line(c);
        std::string roman;
        if (c.roman && !is_blank(*c.roman)) {
            roman = std::move(*c.roman);
        } else {
            for (const auto& w : roman_words) roman += w.text;
        }
        if (!c.text.empty()) {
            auto l = base("main", c.source_index);
            l.script_profile = measures.profile(c.text);
            l.text = std::move(c.text);
            l.words = std::move(c.words);
            if (c.prefix_kind == LinePrefixKind::Translation)
                l.explicit_role = LyricExplicitRole::Translation;
            else if (c.prefix_kind == LinePrefixKind::Roman)
                l.explicit_role = LyricExplicitRole::Roman;
            l.role_source = c.prefix_kind != LinePrefixKind::None ? LyricRoleSource::Explicit
                                                                  : LyricRoleSource::Heuristic;
            out.push_back(std::move(l));
        }
        if (c.translation && !is_blank(*c.translation)) {
            auto l = base("translation", c.source_index + 0.1);
            l.text = clean_lyric_text(*c.translation);
            l.explicit_role = LyricExplicitRole::Translation;
            l.role_source = LyricRoleSource::ParserNative;
            l.script_profile = script_profile(*c.translation);
            out.push_back(std::move(l));
        }
        if (!is_blank(roman)) {
            auto l = base("roman", c.source_index + 0.2);
            l.text = clean_lyric_text(roman);
            if (!roman_words.empty()) l.words = std::move(roman_words);
            l.explicit_role = LyricExplicitRole::Roman;
            l.role_source = LyricRoleSource::ParserNative;
            l.script_profile = script_profile(roman);
            out.push_back(std::move(l));
        }
    }
    return out;
}

void sort_track_lines(std::vector<LyricTrackLine>& lines) {
    sort_in_time_order(lines);
}

std::vector<LineCluster> cluster_track_lines(const std::vector<LyricTrackLine>& sorted) {
    std::vector<LineCluster> clusters;
    const std::size_t n = sorted.size();
    // The lines are sorted by start, so the nearest lines more than 50 ms away on either side
    // sit at two boundaries that only move forward: [0, below) lies more than 50 ms before
    // line i, [above, n) more than 50 ms after it.
    std::size_t below = 0, above = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t s = sorted[i].start_ms;
        if (clusters.empty() || clusters.back().count == 3) {
            clusters.push_back({i, 1});
            continue;
        }
        while (below < i && std::uint64_t{sorted[below].start_ms} + 50 < s) ++below;
        above = std::max(above, i + 1);
        while (above < n && sorted[above].start_ms <= s + 50) ++above;
        const std::uint64_t d_prev =
            below > 0 ? (s - sorted[below - 1].start_ms) / 4 : kNoNeighbour;
        const std::uint64_t d_next = above < n ? (sorted[above].start_ms - s) / 4 : kNoNeighbour;
        const std::uint64_t tolerance = std::min({d_prev, d_next, std::uint64_t{50}});
        auto& g = clusters.back();
        if (s - sorted[g.first].start_ms > tolerance || !joins_cluster(sorted, g, sorted[i])) {
            clusters.push_back({i, 1});
            continue;
        }
        ++g.count;
    }
    return clusters;
}

std::vector<LyricTrack> assign_line_slots(std::vector<LyricTrackLine> sorted,
                                          const std::vector<LineCluster>& clusters) {
    std::vector<TrackInProgress> tracks;
    // Each track's last start and cluster, packed together: every line looks at every track.
    struct Tail {
        std::uint32_t start;
        std::uint64_t cluster;
    };
    std::vector<Tail> tails;
    // Tracks opened at the current start, and all later ones, end there: no line of that start
    // can join them, so the search ends where they begin (lines that share one time open one
    // track each, and would otherwise each look at all the others).
    std::size_t searched = 0;
    std::optional<std::uint32_t> searched_start;
    for (std::size_t g = 0; g < clusters.size(); ++g) {
        const auto& cluster = clusters[g];
        for (std::size_t p = 0; p < cluster.count; ++p) {
            LyricTrackLine& line = sorted[cluster.first + p];
            if (searched_start != line.start_ms) {
                searched_start = line.start_ms;
                searched = tracks.size();
            }
            std::size_t best = tracks.size();
            double best_fit = kMinusInfinity;
            for (std::size_t t = 0; t < searched; ++t) {
                // A track takes at most one line of a cluster (it then ends in that cluster).
                if (tails[t].cluster == g) continue;
                // A track whose last line starts no earlier has a fit of minus infinity; it
                // can only be the winner when every track has that fit, which opens a track.
                const double fit = line.start_ms <= tails[t].start
                                       ? kMinusInfinity
                                       : slot_fit(tracks[t], line, p, g);
                if (best == tracks.size() || fit > best_fit) {
                    best = t;
                    best_fit = fit;
                }
            }
            line.cluster_index = g;
            line.slot_index = p;
            const std::size_t index = cluster.first + p;
            if (best < tracks.size() && best_fit >= 2.6) {
                add_line(tracks[best], line, index);
                refresh_track_summary(tracks[best]);
                tails[best] = {line.start_ms, g};
            } else {
                tracks.push_back(open_track(line, index));
                tails.push_back({line.start_ms, g});
            }
        }
    }
    if (tracks.empty()) return {};
    return finish_tracks(tracks, std::move(sorted));
}

std::vector<LyricTrackAttachment> build_track_attachments(const std::vector<LyricTrack>& tracks,
                                                          const TrackMatchMatrix& matrix,
                                                          std::size_t main) {
    std::vector<LyricTrackAttachment> out;
    for (std::size_t j = 0; j < tracks.size(); ++j) {
        const auto& t = tracks[j];
        if (j == main) continue;
        if (t.role != LyricTrackRole::Translation && t.role != LyricTrackRole::Romanization &&
            t.role != LyricTrackRole::Secondary)
            continue;
        out.push_back({t.id, t.role, t.confidence, matrix.entry(main, j).main_ratio});
    }
    return out;
}

bool format_member_name_less(LyricSourceFormat a, LyricSourceFormat b) {
    return member_name(a) < member_name(b);
}

std::vector<LyricSourceFormat> order_source_formats(const std::vector<LyricTrackLine>& lines) {
    std::array<LyricSourceFormat, 7> all = {
        LyricSourceFormat::Lrc, LyricSourceFormat::EnhancedLrc, LyricSourceFormat::Eslrc,
        LyricSourceFormat::Yrc, LyricSourceFormat::Qrc,         LyricSourceFormat::Lys,
        LyricSourceFormat::Ttml};
    std::array<bool, 7> present{};
    for (const auto& l : lines) present[static_cast<std::size_t>(l.source_format)] = true;
    std::sort(all.begin(), all.end(), format_member_name_less);
    std::vector<LyricSourceFormat> out;
    for (auto f : all) {
        if (present[static_cast<std::size_t>(f)]) out.push_back(f);
    }
    return out;
}

std::optional<LyricDocument> build_lyric_document(std::vector<ParsedLyricLine> lines) {
    auto track_lines = flatten_candidate_lines(std::move(lines));
    if (track_lines.empty()) return std::nullopt;
    sort_track_lines(track_lines);

    LyricDocument doc;
    doc.metadata.total_lines = track_lines.size();
    doc.metadata.source_formats = order_source_formats(track_lines);
    const auto clusters = cluster_track_lines(track_lines);
    doc.tracks = assign_line_slots(std::move(track_lines), clusters);

    const TrackRoleContext context(doc.tracks);
    const auto scores = main_role_scores(context);
    const auto choice = choose_main_track(context, scores);
    assign_track_roles(doc.tracks, context, scores, choice);
    auto attachments = build_track_attachments(doc.tracks, context.matrix(), choice.main);
    if (doc.tracks.size() >= 2 && attachments.empty())
        doc.issues.push_back(unattached_tracks_issue());
    doc.tracks[choice.main].attachments = std::move(attachments);
    doc.display_track_id = doc.tracks[choice.main].id;

    double confidence_sum = 0.0;
    for (const auto& t : doc.tracks) confidence_sum += t.confidence;
    doc.confidence = confidence_sum / static_cast<double>(doc.tracks.size());
    return doc;
}

}  // namespace tavro::lyrics
