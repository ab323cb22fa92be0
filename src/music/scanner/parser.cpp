#include "music/scanner/parser.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <variant>

#include "music/album_grouping.h"
#include "music/tags/huge_item_cuts.h"
#include "music/tags/large_reads.h"
#include "music/tags/tag_pickers.h"
#include "music/tags/tag_reader.h"
#include "support/ffmpeg/probe.h"
#include "support/icu/unicode_text.h"

namespace tavro {

namespace {

std::optional<std::uint64_t> unix_seconds(const struct statx_timestamp& t) {
    if (t.tv_sec < 0) return std::nullopt;
    return static_cast<std::uint64_t>(t.tv_sec);
}

struct FileTimes {
    std::uint64_t size = 0;
    std::optional<std::uint64_t> created, modified;
};

FileTimes file_times(const std::filesystem::path& path) {
    FileTimes t;
    struct statx sx {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_SIZE | STATX_MTIME | STATX_BTIME, &sx) != 0)
        return t;
    t.size = sx.stx_size;
    t.modified = unix_seconds(sx.stx_mtime);
    // A missing or zero birth time reads as the modification time.
    if ((sx.stx_mask & STATX_BTIME) && !(sx.stx_btime.tv_sec == 0 && sx.stx_btime.tv_nsec == 0)) {
        t.created = unix_seconds(sx.stx_btime);
    }
    return t;
}

}  // namespace

std::string format_from_extension(std::string_view e) {
    std::string ext = ascii_lower(e);
    if (ext == "wv") return "wavpack";
    if (ext == "aif" || ext == "aiff") return "aiff";
    if (ext == "m4a" || ext == "m4b" || ext == "m4p" || ext == "mp4") return "mp4";
    if (ext == "mp1" || ext == "mp2" || ext == "mp3") return "mpeg";
    if (ext == "oga" || ext == "ogg" || ext == "spx" || ext == "opus" || ext == "speex" ||
        ext == "vorbis") {
        return "ogg";
    }
    if (ext == "wav" || ext == "wave") return "wav";
    return ext;
}

std::string container_name(const tags::FileTags& file) {
    using FT = tags::FileType;
    switch (file.file_type) {
        case FT::AAC:
            return "aac";
        case FT::AIFF:
            return "aiff";
        case FT::APE:
            return "ape";
        case FT::FLAC:
            return "flac";
        case FT::MPEG:
            return "mpeg";
        case FT::MP4:
            return "mp4";
        case FT::MPC:
            return "mpc";
        case FT::Opus:
        case FT::Vorbis:
        case FT::Speex:
            return "ogg";
        case FT::WAV:
            return "wav";
        case FT::WavPack:
            return "wavpack";
        case FT::Custom:
            return file.custom_type_name;
    }
    return {};
}

namespace {

// libavformat's name for a container recognised from its content and read by TagLib; none
// where the probe should choose.
const char* demuxer_for(tags::FileType type) {
    using FT = tags::FileType;
    switch (type) {
        case FT::MPEG:
            return "mp3";
        case FT::MP4:
            return "mp4";
        case FT::FLAC:
            return "flac";
        case FT::Vorbis:
        case FT::Opus:
        case FT::Speex:
            return "ogg";
        default:
            return nullptr;
    }
}

// The codec libavformat names at the header of these containers, before any packet is read:
// MPEG audio reads as "mp3" whatever its layer, and an Ogg stream is named by the first
// packet its type was recognised from. With duration and rate from the tags, that name is
// all a header-only probe would add.
const char* header_codec_for(tags::FileType type) {
    using FT = tags::FileType;
    switch (type) {
        case FT::MPEG:
            return "mp3";
        case FT::Vorbis:
            return "vorbis";
        case FT::Opus:
            return "opus";
        case FT::Speex:
            return "speex";
        default:
            return nullptr;
    }
}

}  // namespace

std::string fold_codec_name(std::string_view name) {
    std::string lower = ascii_lower(name);
    if (lower.rfind("pcm_", 0) == 0) return "pcm";
    if (lower.rfind("adpcm_", 0) == 0) return "adpcm";
    return lower;
}

std::optional<std::string> pick_tag_value(std::string_view current,
                                          const std::optional<std::string>& candidate,
                                          std::string_view placeholder) {
    std::string cur = trim_unicode_whitespace(current);
    if (!cur.empty() && cur != placeholder) return std::nullopt;
    if (!candidate) return std::nullopt;
    std::string c = trim_unicode_whitespace(*candidate);
    if (c.empty()) return std::nullopt;
    return c;
}

void apply_basic_tags(const tags::FileTags& file, std::string& artist, std::string& album,
                      std::string& title, std::string& album_artist) {
    tags::BasicTagFields f = tags::read_basic_tag_fields(file);
    if (auto v = pick_tag_value(artist, f.artist, kUnknownArtist)) artist = std::move(*v);
    if (auto v = pick_tag_value(album, f.album, kUnknownAlbum)) album = std::move(*v);
    auto fill_blank = [](std::string& target, const std::optional<std::string>& tag) {
        if (!trim_unicode_whitespace(target).empty() || !tag) return;
        std::string t = trim_unicode_whitespace(*tag);
        if (!t.empty()) target = std::move(t);
    };
    fill_blank(title, f.title);
    fill_blank(album_artist, f.album_artist);
}

std::uint32_t bitrate_from_size(std::uint64_t size, std::uint32_t seconds) {
    if (size == 0 || seconds == 0) return 0;
    if (size > UINT64_MAX / 8) return UINT32_MAX;
    const std::uint64_t kbps = size * 8 / seconds / 1000;
    return kbps > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(kbps);
}

std::optional<SongRecord> parse_audio_file(const std::filesystem::path& path,
                                           const std::string& normalized_path,
                                           const std::string& extension) {
    std::string artist(kUnknownArtist), album(kUnknownAlbum), title, album_artist;
    const FileTimes times = file_times(path);

    std::optional<std::string> tag_container, track_number, disc_number;
    std::uint32_t tag_duration = 0, tag_rate = 0, tag_bitrate = 0;
    std::optional<std::uint8_t> tag_bits;
    bool have_tags = false;
    std::vector<FileCut> probe_cuts;
    const char *demuxer = nullptr, *header_codec = nullptr;
    // Held through the probe too: a file whose tags are huge counts against the budget of
    // such reads until libavformat, which may read those items again, is done with it.
    tags::LargeReadScope scope;
    {
        auto read = tags::read_tagged_file(path.string(), false);
        if (auto* file = std::get_if<tags::FileTags>(&read)) {
            have_tags = true;
            if (file->type_from_content) {
                demuxer = demuxer_for(file->file_type);
                header_codec = header_codec_for(file->file_type);
            }
            // libavformat would read a huge cover too; a header-only probe is spared it.
            if (file->file_type == tags::FileType::MP4 && times.size > tags::kLargeReadAllowance)
                probe_cuts = tags::huge_item_cuts(path.string(), file->file_type, false);
            tag_container = container_name(*file);
            apply_basic_tags(*file, artist, album, title, album_artist);
            tags::DetailTagFields detail = tags::read_detail_tag_fields(*file);
            track_number = std::move(detail.track_number);
            disc_number = std::move(detail.disc_number);
            const auto& p = file->properties;
            tag_duration = p.duration_seconds > UINT32_MAX
                               ? UINT32_MAX
                               : static_cast<std::uint32_t>(p.duration_seconds);
            tag_rate = p.sample_rate.value_or(0);
            tag_bits = p.bit_depth;
            tag_bitrate = p.audio_bitrate.value_or(0);
        }
    }

    // MP4 is always probed: TagLib gives AAC and ALAC a bit depth, and only the probe can
    // tell the codec (and so whether the file is lossless).
    const bool is_mp4 = have_tags && tag_container == "mp4";
    const bool header_only = tag_duration != 0 && tag_rate != 0;
    const bool skip_probe = have_tags && header_only && tag_bits && !is_mp4;
    std::optional<ffmpeg::StreamProbe> probe;
    if (have_tags && header_only && header_codec) {
        probe.emplace();
        probe->codec_name = header_codec;
    } else if (!skip_probe) {
        // With duration and rate from the tags, the header gives all the probe still adds.
        if (!header_only) probe_cuts.clear();  // packets are found by their file offsets
        probe =
            ffmpeg::probe_audio_stream(path.string(), header_only, demuxer, std::move(probe_cuts));
    }

    SongRecord r;
    r.duration = tag_duration ? tag_duration : (probe ? probe->duration_seconds : 0);
    r.sample_rate = tag_rate ? tag_rate : (probe ? probe->sample_rate : 0);
    r.bit_depth = tag_bits ? tag_bits : (probe ? probe->bits : std::nullopt);
    if (probe && probe->codec_name) r.codec = fold_codec_name(*probe->codec_name);
    if (tag_container && !trim_unicode_whitespace(*tag_container).empty()) {
        r.container = *tag_container;
    } else {
        r.container = format_from_extension(extension);
    }
    r.bitrate = tag_bitrate ? tag_bitrate : bitrate_from_size(times.size, r.duration);

    if (trim_unicode_whitespace(title).empty()) {
        if (!path.has_stem()) return std::nullopt;
        title = path.stem().string();
    }
    if (trim_unicode_whitespace(album_artist).empty()) album_artist = artist;
    if (!path.has_filename()) return std::nullopt;

    r.name = path.filename().string();
    r.title = std::move(title);
    r.path = normalized_path;
    r.artist_names = split_artist_names(artist);
    r.effective_artist_names = r.artist_names;
    r.album_key = build_album_key(album, album_artist);
    r.artist = std::move(artist);
    r.album = std::move(album);
    r.album_artist = std::move(album_artist);
    r.format = extension;
    r.file_size = times.size;
    r.track_number = std::move(track_number);
    r.disc_number = std::move(disc_number);
    r.added_at = times.created ? times.created : times.modified;
    r.file_modified_at = times.modified;
    return r;
}

}  // namespace tavro
