#include "music/lyrics/lyric_document.h"

#include <algorithm>
#include <array>
#include <deque>
#include <string>

#include "music/lyrics/large_reserve.h"
#include "music/lyrics/lyric_text.h"
#include "music/lyrics/script_heuristics.h"
#include "music/lyrics/text_measures.h"
#include "music/lyrics/time_order.h"
#include "music/lyrics/track_placement.h"
#include "music/lyrics/track_roles.h"
#include "music/lyrics/track_slot_index.h"
#include "support/icu/unicode_text.h"

namespace tavro::lyrics {

namespace {

constexpr std::uint64_t kNoNeighbour = 1073741823;

bool is_blank(std::string_view s) {
    return trim_unicode_whitespace_view(s).empty();
}

bool is_vague(LyricScript s) {
    return s == LyricScript::Mixed || s == LyricScript::Other;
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

// What a finished track takes from its track in progress.
struct TrackSummary {
    LyricScript dominant_script = LyricScript::Other;
    LyricSourceFormat first_format = LyricSourceFormat::Lrc;
    bool one_format = true;
    bool has_words = false;
};

LyricTrack finished_track(std::size_t number, const TrackSummary& t) {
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
// lines are in sorted order, so each track takes its lines in one pass over the list). The
// tracks in progress are dropped before any line moves: with lines at one time there are as
// many as lines, and they go before the finished tracks are made.
std::vector<LyricTrack> finish_tracks(std::vector<TrackInProgress> tracks,
                                      std::vector<LyricTrackLine> sorted) {
    std::size_t largest = 0;
    std::vector<TrackSummary> summaries;
    summaries.reserve(tracks.size());
    std::vector<std::size_t> counts(tracks.size());
    std::vector<std::uint32_t> owner(sorted.size());  // the track of each sorted line
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const auto& track = tracks[t];
        summaries.push_back(
            {track.dominant_script, track.first_format, track.one_format, track.has_words});
        counts[t] = track.lines.size();
        if (counts[t] > counts[largest]) largest = t;
        for (std::size_t i : track.lines) owner[i] = static_cast<std::uint32_t>(t);
    }
    tracks = {};
    std::vector<LyricTrack> out;
    reserve_large(out, summaries.size());
    for (std::size_t t = 0; t < summaries.size(); ++t)
        out.push_back(finished_track(t, summaries[t]));
    summaries = {};
    for (std::size_t t = 0; t < out.size(); ++t) {
        if (t != largest) out[t].lines.reserve(counts[t]);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (owner[i] != largest) {
            out[owner[i]].lines.push_back(std::move(sorted[i]));
            continue;
        }
        if (i != kept) sorted[kept] = std::move(sorted[i]);
        ++kept;
    }
    sorted.erase(sorted.begin() + static_cast<std::ptrdiff_t>(kept), sorted.end());
    // Many short tracks (lines at one time) leave the largest a small part of the storage.
    if (kept < sorted.capacity() / 2) sorted.shrink_to_fit();
    out[largest].lines = std::move(sorted);
    return out;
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
    reserve_large(out, lines.size());
    TextMeasures measures;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto& c = lines[i];
        const auto base = [&](TrackLineKind kind, double source_index) {
            LyricTrackLine l;
            l.id = {static_cast<std::uint32_t>(i), kind};
            l.start_ms = c.start_ms;
            l.end_ms = std::max(c.start_ms, c.end_ms);
            l.source_index = source_index;
            l.source_format = c.format;
            return l;
        };
        auto roman_words = roman_words_of_line(c);
        std::string roman;
        if (c.roman && !is_blank(*c.roman)) {
            roman = c.roman->str();
        } else {
            for (const auto& w : roman_words) roman += w.text;
        }
        if (!c.text.empty()) {
            auto l = base(TrackLineKind::Main, c.source_index);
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
            auto l = base(TrackLineKind::Translation, c.source_index + 0.1);
            l.text = clean_lyric_text(*c.translation);
            l.explicit_role = LyricExplicitRole::Translation;
            l.role_source = LyricRoleSource::ParserNative;
            l.script_profile = script_profile(*c.translation);
            out.push_back(std::move(l));
        }
        if (!is_blank(roman)) {
            auto l = base(TrackLineKind::Roman, c.source_index + 0.2);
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
    // At most one per line; what stays unused is never touched.
    reserve_large(clusters, n);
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

namespace {

// Places each clustered line into a track (setting its cluster and slot); the index and queues
// are gone once it returns.
std::vector<TrackInProgress> place_lines(std::vector<LyricTrackLine>& sorted,
                                         const std::vector<LineCluster>& clusters) {
    std::vector<TrackInProgress> tracks;
    // At most one per line, and only the tracks opened are touched: growing by doubling would
    // copy them all and briefly hold them twice.
    reserve_large(tracks, sorted.size());
    TrackSlotIndex index(tracks);
    // A track enters the index once its last line is two clusters back and starts before the
    // current line; until then it is fitted one by one (if its last line is in the previous
    // cluster) or cannot take the line. Lines come in order of start and cluster, so the
    // tracks waiting to enter, and those whose last line is a close repeat, leave their
    // queues from the front. A queued track that took another line since is skipped.
    struct Queued {
        std::size_t track;
        std::size_t lines;  // the track's line count when queued
    };
    std::deque<Queued> waiting, recent;
    const auto current = [&](const Queued& q) { return tracks[q.track].lines.size() == q.lines; };
    std::vector<std::size_t> previous_cluster, this_cluster;  // tracks whose last line is there
    for (std::size_t g = 0; g < clusters.size(); ++g) {
        const auto& cluster = clusters[g];
        previous_cluster.swap(this_cluster);
        this_cluster.clear();
        for (std::size_t p = 0; p < cluster.count; ++p) {
            LyricTrackLine& line = sorted[cluster.first + p];
            const std::uint32_t s = line.start_ms;
            for (; !recent.empty(); recent.pop_front()) {
                const auto& q = recent.front();
                if (!current(q) || !index.holds(q.track)) continue;
                if (close_after(s, tracks[q.track].last_start)) break;
                index.erase(q.track);
                index.insert(q.track, false);
            }
            for (; !waiting.empty(); waiting.pop_front()) {
                const auto& q = waiting.front();
                if (!current(q)) continue;
                const auto& t = tracks[q.track];
                if (t.last_start >= s || t.last_cluster + 1 >= g) break;
                const bool close = close_after(s, t.last_start);
                index.insert(q.track, close);
                if (close) recent.push_back(q);
            }
            SlotChoice choice;
            for (std::size_t t : previous_cluster) {
                if (tracks[t].last_cluster + 1 == g)
                    choice.offer(t, slot_fit(tracks[t], line, p, g));
            }
            index.search(line, p, g, choice);
            line.cluster_index = static_cast<std::uint32_t>(g);
            line.slot_index = static_cast<std::uint32_t>(p);
            const std::size_t at = cluster.first + p;
            std::size_t t = tracks.size();
            if (choice.found()) {
                t = choice.track;
                if (index.holds(t)) index.erase(t);
                add_line(tracks[t], line, at);
                refresh_track_summary(tracks[t]);
            } else {
                tracks.push_back(open_track(line, at));
            }
            waiting.push_back({t, tracks[t].lines.size()});
            this_cluster.push_back(t);
        }
    }
    return tracks;
}

}  // namespace

std::vector<LyricTrack> assign_line_slots(std::vector<LyricTrackLine> sorted,
                                          const std::vector<LineCluster>& clusters) {
    auto tracks = place_lines(sorted, clusters);
    if (tracks.empty()) return {};
    return finish_tracks(std::move(tracks), std::move(sorted));
}

std::vector<LyricTrackAttachment> build_track_attachments(const std::vector<LyricTrack>& tracks,
                                                          const TrackMatchMatrix& matrix,
                                                          std::size_t main) {
    const auto attached = [&](std::size_t j) {
        const auto role = tracks[j].role;
        return j != main &&
               (role == LyricTrackRole::Translation || role == LyricTrackRole::Romanization ||
                role == LyricTrackRole::Secondary);
    };
    std::size_t count = 0;
    for (std::size_t j = 0; j < tracks.size(); ++j) count += attached(j) ? 1 : 0;
    std::vector<LyricTrackAttachment> out;
    reserve_large(out, count);  // lines at one time make as many tracks as lines
    for (std::size_t j = 0; j < tracks.size(); ++j) {
        if (!attached(j)) continue;
        const auto& t = tracks[j];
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
