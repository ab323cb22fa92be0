/*
 * Guesses an audio file's type, either from a lower-case extension or from its content.
 * sniff_file_type reads up to 64 bytes at the start, measures and steps over a leading ID3v2 tag,
 * and compares what it finds with known signatures. MPEG and AAC streams have no signature, so
 * their frame sync bits are tried last. A source that matches nothing leaves the type empty.
 */
#include "music/tags/content_sniff.h"

#include <algorithm>
#include <cstring>

namespace tavro::tags {

std::optional<FileType> type_from_extension(std::string_view e) {
    if (e == "mp3" || e == "mp2" || e == "mp1") return FileType::MPEG;
    if (e == "m4a" || e == "m4b" || e == "m4p" || e == "mp4" || e == "3g2") return FileType::MP4;
    if (e == "aac") return FileType::AAC;
    if (e == "flac") return FileType::FLAC;
    if (e == "ogg" || e == "oga") return FileType::Vorbis;
    if (e == "opus") return FileType::Opus;
    if (e == "spx") return FileType::Speex;
    if (e == "wav" || e == "wave") return FileType::WAV;
    if (e == "aif" || e == "aiff" || e == "aifc") return FileType::AIFF;
    if (e == "ape") return FileType::APE;
    if (e == "mpc") return FileType::MPC;
    if (e == "wv") return FileType::WavPack;
    return std::nullopt;
}

namespace {

std::optional<FileType> from_frame_sync(const unsigned char* b, std::size_t n) {
    // A frame starts with eleven set bits: all of the first byte and the top three of the second.
    if (n < 2 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return std::nullopt;
    const unsigned layer = (b[1] >> 1) & 3;
    const unsigned version = (b[1] >> 3) & 3;
    // FF F1 has layer bits 0 and a high nibble of F, so it is AAC; FF FB has layer bits 1 and
    // version bits 3, so it falls to the MPEG test below.
    if (layer == 0 && (b[1] & 0xF0) == 0xF0) return FileType::AAC;  // ADTS
    if (layer != 0 && version != 1) return FileType::MPEG;
    return std::nullopt;
}

std::optional<FileType> from_ogg(const unsigned char* b, std::size_t n) {
    if (n < 27) return std::nullopt;
    // An Ogg page header is 27 bytes and then a table whose length is in byte 26. With one table
    // entry the first packet starts at byte 28.
    const std::size_t first = 27 + b[26];
    auto at = [&](const char* magic, std::size_t len) {
        return first + len <= n && std::memcmp(b + first, magic, len) == 0;
    };
    if (at("\x01vorbis", 7)) return FileType::Vorbis;
    if (at("OpusHead", 8)) return FileType::Opus;
    if (at("Speex   ", 8)) return FileType::Speex;
    return std::nullopt;
}

}  // namespace

Sniffed sniff_file_type(ByteSource& src) {
    Sniffed s;
    unsigned char b[64] = {};
    auto read_at = [&](std::uint64_t offset) -> std::size_t {
        // A count of 0 fails every length test below, so bytes left in b by an earlier read are
        // not matched again.
        if (!src.seek(offset) || offset >= src.size()) return 0;
        std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof b, src.size() - offset));
        return src.read_exact(reinterpret_cast<char*>(b), n) == ReadStatus::Ok ? n : 0;
    };
    std::size_t n = read_at(0);
    if (n >= 10 && std::memcmp(b, "ID3", 3) == 0) {
        // The size has seven bits in each byte and leaves out the 10-byte header: 00 00 02 01
        // gives 2 * 128 + 1 + 10 = 267.
        s.id3_length = (std::uint64_t(b[6] & 0x7F) << 21) + (std::uint64_t(b[7] & 0x7F) << 14) +
                       (std::uint64_t(b[8] & 0x7F) << 7) + (b[9] & 0x7F) + 10;
        // This flag announces a footer, another 10 bytes which the stored size does not count.
        if (b[5] & 0x10) s.id3_length += 10;
        n = read_at(s.id3_length);
        if (n >= 4 && std::memcmp(b, "fLaC", 4) == 0)
            s.type = FileType::FLAC;
        else if (n >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WAVE", 4) == 0)
            s.type = FileType::WAV;
        else
            s.type = from_frame_sync(b, n);
        return s;
    }
    if (n >= 4 && std::memcmp(b, "fLaC", 4) == 0)
        s.type = FileType::FLAC;
    else if (n >= 4 && std::memcmp(b, "OggS", 4) == 0)
        s.type = from_ogg(b, n);
    else if (n >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WAVE", 4) == 0)
        s.type = FileType::WAV;
    else if (n >= 12 && std::memcmp(b, "FORM", 4) == 0 &&
             (std::memcmp(b + 8, "AIFF", 4) == 0 || std::memcmp(b + 8, "AIFC", 4) == 0))
        s.type = FileType::AIFF;
    else if (n >= 8 && std::memcmp(b + 4, "ftyp", 4) == 0)
        s.type = FileType::MP4;
    else if (n >= 4 && std::memcmp(b, "MAC ", 4) == 0)
        s.type = FileType::APE;
    else if (n >= 4 && std::memcmp(b, "wvpk", 4) == 0)
        s.type = FileType::WavPack;
    else if (n >= 4 && (std::memcmp(b, "MPCK", 4) == 0 || std::memcmp(b, "MP+", 3) == 0))
        s.type = FileType::MPC;
    else
        s.type = from_frame_sync(b, n);
    return s;
}

}  // namespace tavro::tags
