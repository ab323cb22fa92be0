#pragma once
// The statistics page's figures about the files themselves: songs per format family and per
// quality class, each from one pass over `songs`.
#include <cstdint>

#include "base/json_writer.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

struct FormatDistribution {
    std::int64_t flac = 0;
    std::int64_t mp3 = 0;
    std::int64_t alac = 0;
    std::int64_t wav = 0;
    std::int64_t aiff = 0;
    std::int64_t aac = 0;
    std::int64_t ogg = 0;
    std::int64_t other = 0;

    bool operator==(const FormatDistribution&) const = default;
    void write_json(JsonWriter& w) const {
        w.begin_object()
            .field("flac", flac)
            .field("mp3", mp3)
            .field("alac", alac)
            .field("wav", wav)
            .field("aiff", aiff)
            .field("aac", aac)
            .field("ogg", ogg)
            .field("other", other)
            .end_object();
    }
};

struct QualityDistribution {
    std::int64_t hires = 0;
    std::int64_t super_quality = 0;
    std::int64_t high_quality = 0;
    std::int64_t other = 0;

    bool operator==(const QualityDistribution&) const = default;
    void write_json(JsonWriter& w) const {
        w.begin_object()
            .field("hires", hires)
            .field("super_quality", super_quality)
            .field("high_quality", high_quality)
            .field("other", other)
            .end_object();
    }
};

// A value of an unexpected kind counts as missing. A failure to prepare or to step throws the
// database error: a partial count is never answered as the whole.
FormatDistribution get_format_distribution(sql::Connection& conn);
QualityDistribution get_quality_distribution(sql::Connection& conn);

}  // namespace tavro
