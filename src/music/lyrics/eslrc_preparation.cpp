#include "music/lyrics/eslrc_preparation.h"

#include "music/lyrics/lyric_text.h"

namespace tavro::lyrics {

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::string_view kInvisibleSeparator = "\xE2\x81\xA3";  // U+2063

// The length of the time tag at line[pos], or 0. close_at caches the first ']' after the last
// '[' looked at, so a line of many '[' stays linear.
std::size_t time_tag_length_at(std::string_view line, std::size_t pos, std::size_t& close_at) {
    if (close_at == npos || close_at <= pos) {
        close_at = line.find(']', pos + 1);
        if (close_at == npos) {
            close_at = line.size();  // none after pos, so none after any later position
            return 0;
        }
    }
    if (close_at >= line.size()) return 0;
    if (!parse_lrc_timestamp(line.substr(pos + 1, close_at - pos - 1))) return 0;
    return close_at + 1 - pos;
}

}  // namespace

std::optional<std::string_view> parse_leading_time_tag(std::string_view text) {
    if (text.empty() || text.front() != '[') return std::nullopt;
    std::size_t close_at = npos;
    const std::size_t len = time_tag_length_at(text, 0, close_at);
    if (len == 0) return std::nullopt;
    return text.substr(0, len);
}

void append_joined_time_tag_runs(std::string_view line, std::string& out) {
    std::size_t close_at = npos;
    std::size_t copied = 0;  // line[copied, ...) is not yet in out
    for (std::size_t pos = line.find('['); pos != npos; pos = line.find('[', pos)) {
        std::size_t run_end = pos;
        std::size_t tags = 0;
        while (run_end < line.size() && line[run_end] == '[') {
            const std::size_t len = time_tag_length_at(line, run_end, close_at);
            if (len == 0) break;
            run_end += len;
            ++tags;
        }
        const bool rewrite =
            tags >= 2 && run_end < line.size() && line[run_end] != '[' && line[run_end] != ']';
        if (!rewrite) {
            // A later tag of this run starts a shorter run with the same end and the same next
            // character, so it is not rewritten either; a '[' inside a tag never starts one.
            pos = tags == 0 ? pos + 1 : run_end;
            continue;
        }
        out.append(line, copied, pos - copied);
        // Back over the run: the cache holds only for positions that grow.
        std::size_t run_close = npos;
        for (std::size_t at = pos; at < run_end;) {
            const std::size_t len = time_tag_length_at(line, at, run_close);
            if (at != pos) out += kInvisibleSeparator;
            out.append(line, at, len);
            at += len;
        }
        copied = run_end;
        pos = run_end;
    }
    out.append(line, copied, npos);
}

std::string join_time_tag_runs(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    append_joined_time_tag_runs(line, out);
    return out;
}

std::vector<std::string> prepare_eslrc_lines(std::string_view text) {
    std::vector<std::string> lines;
    for_each_text_line(text,
                       [&](std::string_view line) { lines.push_back(join_time_tag_runs(line)); });
    return lines;
}

std::string prepare_eslrc_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    bool first = true;
    for_each_text_line(text, [&](std::string_view line) {
        if (!first) out.push_back('\n');
        first = false;
        append_joined_time_tag_runs(line, out);
    });
    return out;
}

}  // namespace tavro::lyrics
