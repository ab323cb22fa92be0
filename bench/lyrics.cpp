// Time of the whole lyrics payload (readers, candidate choice, document, semantic and display
// lines) per text kind, and how it grows when the input doubles. Goals: ordinary texts grow
// linearly and take under 50 ms per MB; texts whose lines all share one time (one track per
// line) take under 1 s and 500 MB at 3,000 lines, and doubling them at most quadruples the time.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Lines that all start at [00:00.00], cycling through the given texts.
std::string one_time_lines(unsigned lines, std::vector<std::string> texts) {
    std::string out;
    for (unsigned i = 0; i < lines; ++i)
        out += "[00:00.00]" + texts[i % texts.size()] + " " + std::to_string(i) + "\n";
    return out;
}

// Lines 10 ms apart.
std::string dense_lrc(unsigned lines) {
    std::string out;
    for (unsigned i = 0; i < lines; ++i)
        out += "[" + clock_text(i * 10) + "]" + kWords[i % 8] + " " + std::to_string(i) + "\n";
    return out;
}

template <class F>
double median_ms(int runs, F run) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Median wall times in ms of the reader runs alone and of the whole payload.
struct Timing {
    double read_ms = 0;
    double payload_ms = 0;
    std::size_t lines = 0;  // display lines
};

Timing time_text(const std::string& text, int runs) {
    Timing t;
    t.read_ms = median_ms(runs, [&] { (void)tavro::lyrics::read_lyric_lines(text); });
    t.payload_ms = median_ms(
        runs, [&] { t.lines = tavro::lyrics::build_lyrics_payload(text).display_lines.size(); });
    return t;
}

// Peak resident memory in MB of a fresh process that builds the text and its payload once.
double peak_mb(const std::function<std::string()>& make) {
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string text = make();
        (void)tavro::lyrics::build_lyrics_payload(text);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KB on Linux
}

struct Kind {
    const char* name;
    std::function<std::string(unsigned scale)> make;  // scale 1 = the named size, 2 = double
    int runs;
};

}  // namespace

int main() {
    const std::vector<std::string> english = {"I will hold your hand tonight"};
    const std::vector<std::string> chinese = {"今夜我会牵着你的手"};
    const std::vector<std::string> kana_han_romaji = {"君の名は", "你的名字", "kimi no na wa"};
    const std::vector<std::string> english_chinese = {"I will hold your hand",
                                                      "今夜我会牵着你的手"};
    const Kind ordinary[] = {
        {"translated LRC, 10,000 lines", [](unsigned s) { return translated_lrc(10000 * s); }, 11},
        {"enhanced LRC, 1 MB", [](unsigned s) { return enhanced_lrc((std::size_t{1} << 20) * s); },
         11},
        {"TTML, 2 MB", [](unsigned s) { return ttml((std::size_t{2} << 20) * s); }, 11},
        {"YRC, 5,000 lines", [](unsigned s) { return yrc(5000 * s); }, 11},
        {"QRC, 5,000 lines", [](unsigned s) { return qrc(5000 * s); }, 11},
        {"LRC 10 ms apart, 10,000 lines", [](unsigned s) { return dense_lrc(10000 * s); }, 11},
    };
    const Kind one_time[] = {
        {"3,000 English at 00:00.00", [&](unsigned s) { return one_time_lines(3000 * s, english); },
         5},
        {"3,000 Chinese at 00:00.00", [&](unsigned s) { return one_time_lines(3000 * s, chinese); },
         5},
        {"3,000 English/Chinese at 00:00",
         [&](unsigned s) { return one_time_lines(3000 * s, english_chinese); }, 5},
        {"3,000 kana/Han/romaji at 00:00",
         [&](unsigned s) { return one_time_lines(3000 * s, kana_han_romaji); }, 5},
    };

    std::printf("%-32s %7s %7s %9s %9s %8s %9s %7s %8s\n", "text", "MB", "lines", "read ms", "ms",
                "ms/MB", "ms (2x)", "growth", "peak MB");
    const auto report = [](const Kind& k, bool with_peak) {
        const std::string one = k.make(1), two = k.make(2);
        const Timing t1 = time_text(one, k.runs), t2 = time_text(two, k.runs);
        const double mb = static_cast<double>(one.size()) / (1 << 20);
        const double peak = with_peak ? peak_mb([&] { return k.make(1); }) : 0.0;
        std::printf("%-32s %7.2f %7zu %9.2f %9.2f %8.2f %9.2f %7.2f", k.name, mb, t1.lines,
                    t1.read_ms, t1.payload_ms, t1.payload_ms / mb, t2.payload_ms,
                    t2.payload_ms / t1.payload_ms);
        if (with_peak) std::printf(" %8.1f", peak);
        std::printf("\n");
    };
    for (const auto& k : ordinary) report(k, false);
    for (const auto& k : one_time) report(k, true);
    std::printf(
        "ms: whole payload (median); growth: time for the doubled text over time for the text "
        "(linear: about 2, quadratic: about 4); peak: a fresh process building the payload once\n");
}
