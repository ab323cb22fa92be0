#pragma once
// The portable statistics file: the aggregates of one installation, with songs named by their
// identity, as pretty JSON. Written whole and read whole; the reader refuses anything that is
// not exactly a file of this format (see statistics_file_reader.cpp for its rules).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "statistics/stat_records.h"

namespace tavro {

inline constexpr std::string_view kStatisticsFileFormat = "tavro-stats";
inline constexpr std::int64_t kStatisticsFileVersion = 1;

inline constexpr std::string_view kStatisticsFileCorruptText = "文件格式不正确或已损坏";
inline constexpr std::string_view kStatisticsFileTooNewText =
    "该统计文件版本过新，当前版本暂不支持";
inline constexpr std::string_view kInvalidUtf8StreamText = "stream did not contain valid UTF-8";

struct PortableStatisticsPayload {
    PortableGlobalStats global;
    std::vector<PortableSongStatsEntry> songs;
    std::vector<PortableDailyStats> daily;
    std::vector<PortableHourlyStats> hourly;
    std::vector<PortableRecentPlay> recent_plays;  // newest first

    bool operator==(const PortableStatisticsPayload&) const = default;
};

struct PortableStatisticsExport {
    std::string format;
    std::int64_t version = 0;
    std::string exported_at;
    std::string app_version;
    std::string export_id;
    std::optional<std::string> library_fingerprint;
    PortableStatisticsPayload stats;

    bool operator==(const PortableStatisticsExport&) const = default;
};

// The whole file: two-space indents, line feeds, no line break at the end. A song without a
// track number leaves that member out; times that are none are written as null.
std::string encode_statistics_export(const PortableStatisticsExport& file);

// The file's text read as one envelope, its format and version not yet judged; none when the
// text is refused for any reason (the reasons are not for users).
std::optional<PortableStatisticsExport> decode_statistics_export(std::string_view text);

// The file's bytes turned into an accepted envelope, or CommandError with the text for users:
// invalid UTF-8, a refused text or another format, a version above ours.
PortableStatisticsExport parse_statistics_file(std::string_view bytes);

// Reads the file as any outside path is read (a regular file only, opened without waiting), then
// parse_statistics_file. An unreadable file answers the system's error text.
PortableStatisticsExport read_statistics_export(const std::string& path);

}  // namespace tavro
