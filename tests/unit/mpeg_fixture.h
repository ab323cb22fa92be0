#pragma once
// A small MP3 for tests that need TagLib to read a real file: an ID3v2.4 tag of the given
// frames, then 100 silent MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz: about 2.6 s).
#include <string>

namespace tavro::mpeg_fixture {

inline std::string syncsafe(std::size_t v) {
    return {static_cast<char>(v >> 21 & 0x7f), static_cast<char>(v >> 14 & 0x7f),
            static_cast<char>(v >> 7 & 0x7f), static_cast<char>(v & 0x7f)};
}

inline std::string frame(const std::string& id, const std::string& body) {
    return id + syncsafe(body.size()) + std::string(2, '\0') + body;
}

// A UTF-8 text frame (TIT2, TPE1, ...).
inline std::string text_frame(const std::string& id, const std::string& text) {
    return frame(id, "\3" + text);
}

inline std::string lyrics_frame(const std::string& text) {
    return frame("USLT", std::string("\3eng\0", 5) + text);
}

inline std::string picture_frame(const std::string& data) {
    return frame("APIC", std::string("\0image/jpeg\0\3\0", 14) + data);
}

inline std::string mp3(const std::string& frames) {
    const std::string body = frames + std::string(64, '\0');
    std::string out = std::string("ID3\4\0\0", 6) + syncsafe(body.size()) + body;
    std::string audio(417, '\0');
    audio[0] = '\xff', audio[1] = '\xfb', audio[2] = '\x90';
    for (int i = 0; i < 100; ++i) out += audio;
    return out;
}

}  // namespace tavro::mpeg_fixture
