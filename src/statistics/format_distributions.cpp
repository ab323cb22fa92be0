/*
 * Classifies the rows of songs into counters, once by format family and once by quality class.
 * Each function runs one SELECT and raises exactly one counter per row, so the counters of a
 * result add up to the rows read. Columns go through two helpers that turn a RowError into
 * nullopt, so an unreadable value changes how its song is classed but never drops the song.
 */
#include "statistics/format_distributions.h"

#include <optional>
#include <string>

#include "statistics/library_stats.h"

namespace tavro {

namespace {

std::optional<std::string> text_or_none(const sql::Statement& st, int col) {
    try {
        return st.read_text(col);
    } catch (const sql::RowError&) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> integer_or_none(const sql::Statement& st, int col) {
    try {
        return st.read_int(col);
    } catch (const sql::RowError&) {
        return std::nullopt;
    }
}

}  // namespace

FormatDistribution get_format_distribution(sql::Connection& conn) {
    FormatDistribution d;
    auto st = conn.prepare("SELECT format, container, codec FROM songs");
    while (st.step()) {
        const auto family = format_category(text_or_none(st, 1), text_or_none(st, 2),
                                            text_or_none(st, 0).value_or(""));
        // The reference picks the counter to raise; a family without a counter of its own lands in
        // other.
        auto& counter = family == "flac"   ? d.flac
                        : family == "mp3"  ? d.mp3
                        : family == "alac" ? d.alac
                        : family == "wav"  ? d.wav
                        : family == "aiff" ? d.aiff
                        : family == "aac"  ? d.aac
                        : family == "ogg"  ? d.ogg
                                           : d.other;
        ++counter;
    }
    return d;
}

QualityDistribution get_quality_distribution(sql::Connection& conn) {
    QualityDistribution d;
    auto st = conn.prepare("SELECT format, codec, bit_depth, sample_rate, bitrate FROM songs");
    while (st.step()) {
        const bool lossless =
            is_lossless_format(text_or_none(st, 1), text_or_none(st, 0).value_or(""));
        const auto bit_depth = integer_or_none(st, 2);
        const auto sample_rate = integer_or_none(st, 3).value_or(0);
        const auto bitrate = integer_or_none(st, 4).value_or(0);
        // The tests run from best to worst. Lossless at 24 bits and 44100 Hz fails the first and
        // counts as super_quality; a missing depth or rate does the same. Bitrate matters only for
        // lossy songs: 256 is high_quality, 255 is other.
        if (lossless && bit_depth && *bit_depth >= 24 && sample_rate >= 48000) {
            ++d.hires;
        } else if (lossless) {
            ++d.super_quality;
        } else if (bitrate > 255) {
            ++d.high_quality;
        } else {
            ++d.other;
        }
    }
    return d;
}

}  // namespace tavro
