// Time of the reader runs and the candidate choice for one lyrics text, per text kind, and how
// it grows when the input doubles. Goal: linear growth and under 50 ms per MB.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "music/lyrics/lyrics_engine.h"

namespace {

std::string clock_text(unsigned ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u:%02u.%02u", ms / 60000, ms / 1000 % 60, ms / 10 % 100);
    return buf;
}

const char* const kWords[] = {"love", "night", "sky ", "light", "heart", "you", "dream", "fly"};

// Each timed line followed by its translation under the same tag.
std::string translated_lrc(unsigned lines) {
    std::string out = "[ti:Bench]\n[ar:Someone]\n";
    for (unsigned i = 0; i < lines; ++i) {
        const std::string tag = "[" + clock_text(i * 3000) + "]";
        out += tag + "I will hold your hand tonight " + std::to_string(i) + "\n";
        out += tag + "今夜我会牵着你的手 " + std::to_string(i) + "\n";
    }
    return out;
}

std::string enhanced_lrc(std::size_t bytes) {
    std::string out;
    for (unsigned i = 0; out.size() < bytes; ++i) {
        unsigned t = i * 4000;
        out += "[" + clock_text(t) + "]";
        for (int w = 0; w < 8; ++w, t += 400) out += "<" + clock_text(t) + ">" + kWords[w] + " ";
        out += "<" + clock_text(t) + ">\n";
    }
    return out;
}

std::string ttml(std::size_t bytes) {
    std::string out =
        "<tt xmlns=\"http://www.w3.org/ns/ttml\" "
        "xmlns:ttm=\"http://www.w3.org/ns/ttml#metadata\"><body><div>\n";
    for (unsigned i = 0; out.size() < bytes; ++i) {
        unsigned t = i * 4000;
        out += "<p begin=\"" + std::to_string(t / 1000.0) + "s\" end=\"" +
               std::to_string((t + 3900) / 1000.0) + "s\">";
        for (int w = 0; w < 6; ++w, t += 500) {
            out += "<span begin=\"" + std::to_string(t) + "ms\" end=\"" + std::to_string(t + 500) +
                   "ms\">" + kWords[w] + "</span> ";
        }
        out += "<span ttm:role=\"x-translation\" xml:lang=\"zh\">我的心在飞翔 &amp; 梦</span>";
        out += "<span ttm:role=\"x-roman\">wo de xin zai fei xiang</span></p>\n";
    }
    return out + "</div></body></tt>\n";
}

std::string yrc(unsigned lines) {
    std::string out;
    for (unsigned i = 0; i < lines; ++i) {
        unsigned t = i * 4000;
        out += "[" + std::to_string(t) + ",3200]";
        for (int w = 0; w < 8; ++w, t += 400)
            out += "(" + std::to_string(t) + ",400,0)" + kWords[w] + " ";
        out += "\n";
    }
    return out;
}

std::string qrc(unsigned lines) {
    std::string out = "[ti:Bench]\n";
    for (unsigned i = 0; i < lines; ++i) {
        unsigned t = i * 4000;
        out += "[" + std::to_string(t) + ",3200]";
        for (int w = 0; w < 8; ++w, t += 400)
            out += std::string(kWords[w]) + " (" + std::to_string(t) + ",400)";
        out += "\n";
    }
    return out;
}

// Median wall time in ms of the reader runs and the choice on one text.
double time_ms(const std::string& text, std::size_t& lines) {
    std::vector<double> runs;
    for (int r = 0; r < 11; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        lines = tavro::lyrics::read_lyric_lines(text).size();
        runs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

struct Kind {
    const char* name;
    std::function<std::string(unsigned scale)> make;  // scale 1 = the named size, 2 = double
};

}  // namespace

int main() {
    const Kind kinds[] = {
        {"translated LRC, 10,000 lines", [](unsigned s) { return translated_lrc(10000 * s); }},
        {"enhanced LRC, 1 MB", [](unsigned s) { return enhanced_lrc((std::size_t{1} << 20) * s); }},
        {"TTML, 2 MB", [](unsigned s) { return ttml((std::size_t{2} << 20) * s); }},
        {"YRC, 5,000 lines", [](unsigned s) { return yrc(5000 * s); }},
        {"QRC, 5,000 lines", [](unsigned s) { return qrc(5000 * s); }},
    };
    std::printf("%-30s %9s %8s %9s %8s %9s %7s\n", "text", "MB", "lines", "ms", "ms/MB", "ms (2x)",
                "growth");
    for (const auto& k : kinds) {
        const std::string one = k.make(1), two = k.make(2);
        std::size_t lines = 0, lines2 = 0;
        const double t1 = time_ms(one, lines), t2 = time_ms(two, lines2);
        const double mb = static_cast<double>(one.size()) / (1 << 20);
        std::printf("%-30s %9.2f %8zu %9.2f %8.2f %9.2f %7.2f\n", k.name, mb, lines, t1, t1 / mb,
                    t2, t2 / t1);
    }
    std::printf("growth: time for the doubled text over time for the text (linear: about 2)\n");
}
