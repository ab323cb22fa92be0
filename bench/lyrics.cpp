// Time of the whole lyrics payload (readers, candidate choice, document, semantic and display
// lines) per text kind, and how it grows when the input doubles. Goals: ordinary texts grow
// linearly and take under 50 ms per MB; texts whose lines all share one time (one track per
// line) take under 1 s and 500 MB at 3,000 lines, and doubling them at most quadruples the time.
// Hostile texts of about 1 MB (many tags, many lines, long lines, many lines at one time, deep
// or unclosed TTML, word-timed lines) each answer, payload built and its JSON written out, in under
// 0.5 s with a peak under 50 MB above idle; 1,000,000 ordinary LRC lines answer in under 3 s.
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "music/lyrics/lyrics_engine.h"

namespace {

// Generates lyric texts in several formats and measures how the lyrics engine copes with them.
// Ordinary and same-time texts are timed in this process at one and two times their size, and the
// ratio of the two times shows how the cost grows. Hostile texts run one by one in a forked child
// with limits on memory and time, which sends its figures back through a pipe, so a runaway case
// can't take the benchmark down. The generators are deterministic, so every run measures the same
// input.
std::string clock_text(unsigned ms) {
    char buf[32];
    // 65,430 ms becomes 01:05.43. The last digit of the milliseconds is dropped, so times inside
    // the same 10 ms get the same text. Minutes are not wrapped into hours and simply grow wider
    // past 99.
    std::snprintf(buf, sizeof buf, "%02u:%02u.%02u", ms / 60000, ms / 1000 % 60, ms / 10 % 100);
    return buf;
}

// The generators index this up to 7, so it needs at least eight entries.
const char* const kWords[] = {"love", "night", "sky ", "light", "heart", "you", "dream", "fly"};

// Each timed line followed by its translation under the same tag.
std::string translated_lrc(unsigned lines) {
    std::string out = "[ti:Bench]\n[ar:Someone]\n";
    for (unsigned i = 0; i < lines; ++i) {
        // Both lines of a pair carry the same tag, and that shared time is all that ties the
        // translation to its line.
        const std::string tag = "[" + clock_text(i * 3000) + "]";
        out += tag + "I will hold your hand tonight " + std::to_string(i) + "\n";
        out += tag + "今夜我会牵着你的手 " + std::to_string(i) + "\n";
    }
    return out;
}

// Adds whole lines until `bytes` is reached, so the text ends after a complete line and may be
// slightly longer than asked.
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

// Paragraph times are written in seconds and span times in milliseconds, so both notations are
// read. The six words take 3,000 ms and stay inside the paragraph's 3,900 ms. The translation and
// romanization spans have no times, and the escaped ampersand makes the reader decode an entity.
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

// Each word follows its own time group, and word times count from the start of the song, not of
// the line. Eight words of 400 ms fill the 3,200 ms given in the line header, so those numbers
// have to change together.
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

// Here the time group comes after its word, as in "love (0,400)", which is the reverse of the form
// above.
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
    // `texts` must not be empty, since the line number is taken modulo its size. The number at the
    // end keeps otherwise equal lines distinct.
    std::string out;
    for (unsigned i = 0; i < lines; ++i)
        out += "[00:00.00]" + texts[i % texts.size()] + " " + std::to_string(i) + "\n";
    return out;
}

// Lines 10 ms apart.
std::string dense_lrc(unsigned lines) {
    // 10 ms is the smallest step that clock_text can show, so the lines are as close as they can
    // be with distinct times.
    std::string out;
    for (unsigned i = 0; i < lines; ++i)
        out += "[" + clock_text(i * 10) + "]" + kWords[i % 8] + " " + std::to_string(i) + "\n";
    return out;
}

// Runs the work `runs` times, at least once, and returns the middle time, so a single slow run
// doesn't shift the result.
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

// Times the readers alone and then the whole payload on the same text, so the difference shows
// what the later stages cost. The line count is written by each run and is taken from the payload.
Timing time_text(const std::string& text, int runs) {
    Timing t;
    t.read_ms = median_ms(runs, [&] { (void)tavro::lyrics::read_lyric_lines(text); });
    t.payload_ms = median_ms(
        runs, [&] { t.lines = tavro::lyrics::build_lyrics_payload(text).semantic_lines.size(); });
    return t;
}

// Peak resident memory in MB of a fresh process that builds the text and its payload once.
double peak_mb(const std::function<std::string()>& make) {
    // A fresh child is needed because a peak never goes down: measured in this process, an earlier
    // and larger text would hide the current one.
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string text = make();
        (void)tavro::lyrics::build_lyrics_payload(text);
        // _exit skips the normal shutdown, so output the parent had buffered before the fork is
        // not written a second time by the child.
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, whereas RUSAGE_CHILDREN would give the largest of
    // all children so far.
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KB on Linux
}

struct Kind {
    const char* name;
    std::function<std::string(unsigned scale)> make;  // scale 1 = the named size, 2 = double
    int runs;
};

constexpr std::size_t kMB = std::size_t{1} << 20;

// `unit` repeated to about `bytes`, between `head` and `tail`.
std::string repeated(std::string_view head, std::string_view unit, std::string_view tail,
                     std::size_t bytes) {
    // The result stays within `bytes` unless head and tail alone exceed it. `unit` must not be
    // empty, or the loop would not end.
    std::string out(head);
    while (out.size() + unit.size() + tail.size() <= bytes) out += unit;
    return out += tail;
}

// Lines of `make(i)` up to about `bytes`.
std::string lines_to(std::size_t bytes, const std::function<std::string(unsigned)>& make) {
    // `make` gets the line number from 0 and returns a line without its newline. The last line may
    // run past `bytes`.
    std::string out;
    for (unsigned i = 0; out.size() < bytes; ++i) out += make(i) + "\n";
    return out;
}

// One line led by `tags` time tags (all at 00:01.00, or each 10 ms later), then `text_bytes`
// letters.
std::string tagged_line(std::size_t tags, bool distinct, std::size_t text_bytes) {
    std::string out;
    // A tag such as [00:01.00] has 10 characters, and the extra one is for the newline. Even
    // 100,000 distinct tags end at 16:40.99, so the width holds.
    out.reserve(tags * 10 + text_bytes + 1);
    for (std::size_t k = 0; k < tags; ++k)
        out += "[" + clock_text(distinct ? 1000 + 10 * k : 1000) + "]";
    out.append(text_bytes, 'a');
    return out + "\n";
}

// Like lines_to but without newlines: the words form one long line, and the caller adds its header
// and line end.
std::string words_line(std::size_t bytes, const std::function<std::string(unsigned)>& word) {
    std::string out;
    for (unsigned i = 0; out.size() < bytes; ++i) out += word(i);
    return out;
}

// The list holds functions and not texts, so a megabyte-sized text exists only while it is in use.
// The names are both the printed labels and what the command-line filter searches.
const std::vector<std::pair<const char*, std::function<std::string()>>>& hostile_texts() {
    static const std::vector<std::pair<const char*, std::function<std::string()>>> texts = {
        {"10,000 tags + 900 KB text", [] { return tagged_line(10000, false, 900 * 1024); }},
        {"6,000 tags + 10 KB text", [] { return tagged_line(6000, false, 10000); }},
        {"100,000 tags at one time", [] { return tagged_line(100000, false, 1); }},
        {"100,000 tags 10 ms apart", [] { return tagged_line(100000, true, 1); }},
        {"ordinary LRC lines, 1 MB",
         [] {
             return lines_to(kMB, [](unsigned i) {
                 return "[" + clock_text(i * 10) + "]la " + std::to_string(i);
             });
         }},
        {"lines at one time, 1 MB",
         [] {
             return lines_to(kMB, [](unsigned i) { return "[00:00.00]la " + std::to_string(i); });
         }},
        {"50,000 at one time + lines",
         [] {
             // The single line with 50,000 tags sits at 1 second and the ordinary lines start at 2
             // seconds, so the crowded time comes first and doesn't overlap the rest.
             return tagged_line(50000, false, 1) + lines_to(kMB / 2, [](unsigned i) {
                        return "[" + clock_text(2000 + i * 10) + "]la";
                    });
         }},
        {"50,000 lines at one time + lines",
         [] {
             std::string out;
             for (unsigned i = 0; i < 50000; ++i) out += "[00:01.00]la\n";
             return out + lines_to(kMB / 2, [](unsigned i) {
                        return "[" + clock_text(2000 + i * 10) + "]la";
                    });
         }},
        {"blocks of 300 lines at one time",
         [] {
             return lines_to(kMB,
                             [](unsigned i) { return "[" + clock_text(i / 300 * 10) + "]la"; });
         }},
        {"scripts in turn at one time + lines",
         [] {
             static const char* const kTexts[] = {"la", "你好", "こんにちは", "안녕", "la 你好"};
             std::string out;
             for (unsigned i = 0; i < 40000; ++i)
                 out += "[00:01.00]" + std::string(kTexts[i % 5]) + "\n";
             return out + lines_to(kMB / 2, [](unsigned i) {
                        // Five lines in turn share a time, one from each entry of kTexts, and the
                        // next five are 10 ms later.
                        return "[" + clock_text(2000 + i / 5 * 10) + "]" + kTexts[i % 5];
                    });
         }},
        {"lines at two times, two scripts",
         [] {
             std::string out;
             for (unsigned i = 0; i < 30000; ++i) out += "[00:01.00]la\n";
             for (unsigned i = 0; i < 30000; ++i) out += "[00:10.00]안녕\n";
             return out;
         }},
        {"timed lines + lines at one time",
         [] {
             std::string out;
             for (unsigned i = 0; i < 30000; ++i) out += "[" + clock_text(i * 10) + "]la\n";
             for (unsigned i = 0; i < 30000; ++i) out += "[04:59.00]안녕\n";
             return out;
         }},
        {"Latin and Han lines every 10 ms",
         [] {
             return lines_to(kMB, [](unsigned i) {
                 return "[" + clock_text(i / 2 * 10) + "]" + (i % 2 ? "你好" : "la");
             });
         }},
        {"one 1 MB line of text", [] { return "[00:01.00]" + std::string(kMB, 'a') + "\n"; }},
        {"one line of '['", [] { return "[00:01.00]" + std::string(kMB, '[') + "\n"; }},
        {"one line of '<'", [] { return "[00:01.00]" + std::string(kMB, '<') + "\n"; }},
        {"one line of \"[0:\"", [] { return repeated("[00:01.00]", "[0:", "]\n", kMB); }},
        {"enhanced line, 1 MB",
         [] {
             // The time grows by 1 ms per word but the tag shows steps of 10 ms, so ten words in a
             // row carry the same time.
             return "[00:01.00]" +
                    words_line(kMB, [](unsigned i) { return "<" + clock_text(1000 + i) + ">a"; }) +
                    "\n";
         }},
        {"inline word line, 1 MB",
         [] {
             return words_line(kMB, [](unsigned i) { return "[" + clock_text(1000 + i) + "]a"; }) +
                    "\n";
         }},
        {"TTML, nested spans",
         [] {
             // Each half is filled by size, and the closing tag is one byte longer than the
             // opening one: about 87,000 spans are opened and about 75,000 closed, so the nesting
             // is deep and also unbalanced.
             return repeated("<tt><body><p begin=\"1s\">", "<span>", "", kMB / 2) + "x" +
                    repeated("", "</span>", "</p></body></tt>", kMB / 2);
         }},
        {"TTML, unclosed paragraphs",
         [] { return repeated("<tt><body>", "<p begin=\"1s\">x", "", kMB); }},
        {"TTML, unclosed spans",
         [] { return repeated("<tt><body><p begin=\"1s\">", "<span>x", "</p>", kMB); }},
        {"TTML, spans in one paragraph",
         [] {
             return repeated("<tt><body><p begin=\"1s\">", "<span>x</span>", "</p></body></tt>",
                             kMB);
         }},
        {"TTML, role spans",
         [] {
             return repeated("<tt><body><p begin=\"1s\">",
                             "<span ttm:role=\"x-translation\">t</span><span>x</span>", "</p>",
                             kMB);
         }},
        {"TTML, '<' in a paragraph",
         [] { return repeated("<tt><body><p begin=\"1s\">", "<", "</p>", kMB); }},
        {"TTML, '<p' without '>'", [] { return repeated("<tt>", "<p ", "", kMB); }},
        {"TTML, many paragraphs",
         [] {
             return lines_to(kMB,
                             [](unsigned i) {
                                 // Paragraphs are 1 ms apart and have no end time. The opening
                                 // <tt> is put in front afterwards and is not closed.
                                 return "<p begin=\"" + std::to_string(i) + "ms\">la</p>";
                             })
                 .insert(0, "<tt>");
         }},
        {"QRC, one line of words",
         [] {
             // The words start 1 ms apart, so after the first hundred they lie beyond the 100 ms
             // that the line header gives.
             return "[0,100]" +
                    words_line(kMB, [](unsigned i) { return "a(" + std::to_string(i) + ",1)"; }) +
                    "\n";
         }},
        {"QRC, many lines",
         [] {
             return lines_to(kMB, [](unsigned i) {
                 return "[" + std::to_string(i * 10) + ",10]a(" + std::to_string(i * 10) + ",5)b(" +
                        std::to_string(i * 10 + 5) + ",5)";
             });
         }},
        {"YRC, one line of words",
         [] {
             return "[0,100]" +
                    words_line(kMB, [](unsigned i) { return "(" + std::to_string(i) + ",1,0)a"; }) +
                    "\n";
         }},
        {"LYS, one line of words",
         [] {
             return "[1]" +
                    words_line(kMB, [](unsigned i) { return "a(" + std::to_string(i) + ",1)"; }) +
                    "\n";
         }},
        {"QRC, '(' without times", [] { return repeated("[0,100]", "(", "\n", kMB); }},
    };
    return texts;
}

// User and system time of the whole process, all threads included; the caller subtracts an earlier
// reading.
double cpu_ms_now() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// Reads one kB figure from this process's status file. `field` includes the colon, as in "VmRSS:";
// the number conversion skips the blanks before the digits and stops at the unit. A field that is
// not there gives 0.
std::size_t resident_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stoul(line.substr(std::strlen(field)));
    }
    return 0;
}

// One answer in a fresh process, as the command gives it: the payload built and its JSON
// written out in pieces, as the bridge streams it. A runaway case is stopped at 3 GB of address
// space or 60 s.
struct Answer {
    double ms = 0;
    double cpu_ms = 0;   // user and system time: what a loaded machine does not inflate
    double peak_mb = 0;  // above the resident size with the text loaded
    double json_mb = 0;
    std::size_t track_lines = 0, display_lines = 0;
    const char* failure = nullptr;
};

Answer answer_in_fresh_process(const std::function<std::string()>& make) {
    // Crosses the pipe as raw bytes, so it must hold plain numbers only: a pointer such as
    // Answer's failure text doesn't belong in it.
    struct Figures {
        double ms, cpu_ms, peak_mb, json_mb;
        std::size_t track_lines, display_lines;
    };
    int fds[2];
    if (pipe(fds) != 0) return {0, 0, 0, 0, 0, 0, "no pipe"};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Past this address space an allocation fails, which shows up as bad_alloc instead of
        // using up the machine's memory.
        rlimit as{3ull << 30, 3ull << 30};
        setrlimit(RLIMIT_AS, &as);
        // The alarm's default action kills the child, and the parent recognizes that signal. The
        // 60 seconds include making the text.
        alarm(60);
        const std::string text = make();
        malloc_trim(0);  // what the parent freed would otherwise be used again unseen
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts here
        // The order here matters: the text is built, freed memory is given back and the peak is
        // reset before this baseline is taken, so the text itself doesn't count toward the peak.
        const std::size_t idle_kb = resident_kb("VmRSS:");
        const double cpu0 = cpu_ms_now();
        const auto t0 = std::chrono::steady_clock::now();
        Figures f{};
        try {
            const auto payload = tavro::lyrics::build_lyrics_payload(text);
            std::size_t bytes = 0;
            // Pieces are counted and dropped, so the peak covers building the payload and writing
            // it out but not a complete JSON text held in memory.
            tavro::JsonWriter w(128 * 1024, [&](std::string_view piece) {
                bytes += piece.size();
                return true;
            });
            w.value(payload);
            w.finish();
            f.json_mb = static_cast<double>(bytes) / kMB;
            f.track_lines = payload.document ? payload.document->metadata.total_lines : 0;
            f.display_lines = payload.semantic_lines.size();  // one display line each
        } catch (const std::bad_alloc&) {
            // Leaves without writing any figures; the parent sees the missing data and reports the
            // memory limit.
            _exit(3);
        }
        // The payload's scope has ended by now, so the time also includes freeing it.
        f.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                   .count();
        f.cpu_ms = cpu_ms_now() - cpu0;
        // The high-water mark keeps the largest size even after the memory was freed, so it can be
        // read this late.
        f.peak_mb = static_cast<double>(resident_kb("VmHWM:") - idle_kb) / 1024.0;
        (void)!write(fds[1], &f, sizeof f);
        _exit(0);
    }
    // The parent must close its own write end first: while it is open, a child that dies without
    // writing would leave the read below waiting forever.
    close(fds[1]);
    Figures f{};
    const bool got = read(fds[0], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Checked before the missing figures, since a child stopped by the alarm has sent none either
    // and would be reported as out of memory.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return {0, 0, 0, 0, 0, 0, "over 60 s"};
    if (!got) return {0, 0, 0, 0, 0, 0, "out of memory (3 GB)"};
    return {f.ms, f.cpu_ms, f.peak_mb, f.json_mb, f.track_lines, f.display_lines, nullptr};
}

// Only the hostile texts whose name holds `only`.
void report_hostile(std::string_view only) {
    std::printf("\n%-32s %7s %9s %9s %9s %9s %9s %9s\n", "hostile text", "MB", "lines", "display",
                "ms", "cpu ms", "peak MB", "JSON MB");
    for (const auto& [name, make] : hostile_texts()) {
        // An empty filter is found in every name, so it selects the whole table. The match is
        // case-sensitive.
        if (std::string_view(name).find(only) == std::string_view::npos) continue;
        // Built here just for its size and freed at once; the child builds its own copy.
        const double mb = static_cast<double>(make().size()) / kMB;
        const Answer a = answer_in_fresh_process(make);
        if (a.failure) {
            std::printf("%-32s %7.2f %s\n", name, mb, a.failure);
            continue;
        }
        std::printf("%-32s %7.2f %9zu %9zu %9.1f %9.1f %9.1f %9.1f\n", name, mb, a.track_lines,
                    a.display_lines, a.ms, a.cpu_ms, a.peak_mb, a.json_mb);
    }
    const auto million = [] {
        std::string out;
        for (unsigned i = 0; i < 1000000; ++i)
            out += "[" + clock_text(i * 100) + "]I will hold your hand tonight " +
                   std::to_string(i) + "\n";
        return out;
    };
    // The million-line text belongs to the full table alone, so a filtered run ends here.
    if (!only.empty()) return;
    const Answer a = answer_in_fresh_process(million);
    const char* name = "1,000,000 ordinary LRC lines";
    if (a.failure) {
        std::printf("%-32s %s\n", name, a.failure);
    } else {
        std::printf("%-32s %7.2f %9zu %9zu %9.1f %9.1f %9.1f %9.1f\n", name,
                    static_cast<double>(million().size()) / kMB, a.track_lines, a.display_lines,
                    a.ms, a.cpu_ms, a.peak_mb, a.json_mb);
    }
    std::printf(
        "ms: payload built and its JSON written in 128 KB pieces, in a fresh process; peak: "
        "resident memory above the process with the text loaded\n");
}

}  // namespace

int main(int argc, char** argv) {
    // "hostile [part of a name]": only the hostile table, or the texts it names.
    if (argc > 1 && std::string_view(argv[1]) == "hostile") {
        report_hostile(argc > 2 ? argv[2] : "");
        return 0;
    }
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
    // These makers refer to the text lists above by reference, so the lists must live as long as
    // the table does.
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
        // Both sizes are built before any timing, so generating the text is not part of the
        // measured time.
        const std::string one = k.make(1), two = k.make(2);
        const Timing t1 = time_text(one, k.runs), t2 = time_text(two, k.runs);
        const double mb = static_cast<double>(one.size()) / (1 << 20);
        // The peak run makes the text again inside its child, so this figure includes the text,
        // unlike the peaks in the hostile table.
        const double peak = with_peak ? peak_mb([&] { return k.make(1); }) : 0.0;
        // Growth is the doubled text's payload time over the single one's: 40 ms and then 80 ms
        // print 2.00.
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
    // The empty filter runs all the hostile texts and the million-line one after them.
    report_hostile("");
}
