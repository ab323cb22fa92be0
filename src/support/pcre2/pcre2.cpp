// Runs compiled PCRE2 patterns over UTF-8 text and reports matches as byte offsets. search() and
// matches_whole() make one attempt, while find_all(), visit_matches() and split() share the loop
// in each_match() and differ in what they do with its offsets. The compiled code is set by the
// constructor and only read afterwards; the changing state sits in match data made anew for each
// call, so threads can share a Regex.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "support/pcre2/pcre2.h"

#include <memory>
#include <stdexcept>

#include <pcre2.h>

namespace tavro::pcre {

namespace {
struct MatchDataFree {
    void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;

// Steps over one whole character: bytes of the form 10xxxxxx continue the one before. In "é!" (C3
// A9 21), position 0 leads to 2.
std::size_t next_char(std::string_view s, std::size_t pos) {
    ++pos;
    while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) ++pos;
    return pos;
}

MatchData match_data_for(const pcre2_code* code) {
    return MatchData(pcre2_match_data_create_from_pattern(code, nullptr));
}

// Runs one match; false when there is none (or PCRE2 refuses, e.g. invalid UTF-8).
bool run(const pcre2_code* code, std::string_view subject, std::size_t from, uint32_t options,
         pcre2_match_data* md) {
    return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from,
                       options, md, nullptr) >= 0;
}
}  // namespace

std::string_view Match::group(std::size_t i) const {
    // An unset group holds npos, which substr() would answer with std::out_of_range.
    if (!has(i)) return {};
    return subject_.substr(offsets_[2 * i], offsets_[2 * i + 1] - offsets_[2 * i]);
}

Regex::Regex(std::string_view pattern, unsigned extra_options) {
    int err = 0;
    PCRE2_SIZE offset = 0;
    auto* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                               PCRE2_UTF | PCRE2_UCP | extra_options, &err, &offset, nullptr);
    if (!code) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(err, buf, sizeof buf);
        throw std::runtime_error(reinterpret_cast<const char*>(buf));
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter on failure
    code_ = code;
}

Regex::~Regex() {
    pcre2_code_free(static_cast<pcre2_code*>(code_));
}

// Calls on_match(start, end, match data) for every leftmost-first match. The subject's UTF-8 is
// checked once, by the first call; later calls skip that check (it would rescan the rest of the
// subject every time).
template <class OnMatch>
void Regex::each_match(std::string_view subject, OnMatch on_match) const {
    const auto* code = static_cast<const pcre2_code*>(code_);
    MatchData md = match_data_for(code);
    uint32_t options = 0;
    std::size_t search = 0;
    // The end itself is searched too, since an empty match can sit there; an empty subject thus
    // gets one attempt.
    while (search <= subject.size()) {
        if (!run(code, subject, search, options, md.get())) break;
        options = PCRE2_NO_UTF_CHECK;
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
        const std::size_t start = ov[0], end = ov[1];
        on_match(start, end, md.get());
        // Searching again from the same place would find the same empty match for ever. With a* on
        // "ba" the matches are 0-0, 1-2 and 2-2, and the last one ends the loop.
        if (end == start) {
            if (start >= subject.size()) break;
            search = next_char(subject, start);
        } else {
            search = end;
        }
    }
}

Match Regex::to_match(std::string_view subject, void* match_data) {
    auto* md = static_cast<pcre2_match_data*>(match_data);
    const uint32_t pairs = pcre2_get_ovector_count(md);
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    Match m;
    m.subject_ = subject;
    // The offsets are copied because the match data is overwritten by the next match and freed
    // when the calling method returns.
    m.offsets_.resize(2 * pairs);
    for (uint32_t i = 0; i < 2 * pairs; ++i) {
        m.offsets_[i] = ov[i] == PCRE2_UNSET ? Match::npos : static_cast<std::size_t>(ov[i]);
    }
    return m;
}

std::optional<Match> Regex::search(std::string_view subject, std::size_t from) const {
    const auto* code = static_cast<const pcre2_code*>(code_);
    // A start equal to the size is allowed, as an empty match may still be found there.
    if (from > subject.size()) return std::nullopt;
    MatchData md = match_data_for(code);
    if (!run(code, subject, from, 0, md.get())) return std::nullopt;
    return to_match(subject, md.get());
}

std::vector<Match> Regex::find_all(std::string_view subject) const {
    std::vector<Match> out;
    each_match(subject, [&](std::size_t, std::size_t, pcre2_match_data* md) {
        out.push_back(to_match(subject, md));
    });
    return out;
}

void Regex::visit_matches(
    std::string_view subject,
    const std::function<void(std::size_t start, std::size_t end)>& on_match) const {
    each_match(subject, [&](std::size_t start, std::size_t end, pcre2_match_data*) {
        on_match(start, end);
    });
}

bool Regex::matches_whole(std::string_view subject) const {
    const auto* code = static_cast<const pcre2_code*>(code_);
    MatchData md = match_data_for(code);
    // The end anchor takes part in the matching, so PCRE2 tries other alternatives to reach the
    // end: a|ab matches the whole of "ab", though search() would stop at "a".
    return run(code, subject, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED, md.get());
}

std::vector<std::string> Regex::split(std::string_view subject) const {
    std::vector<std::string> out;
    std::size_t piece_start = 0;
    each_match(subject, [&](std::size_t start, std::size_t end, pcre2_match_data*) {
        // An empty match cuts nothing: x* splits "axb" into "a" and "b", at the x alone.
        if (end == start) return;
        out.emplace_back(subject.substr(piece_start, start - piece_start));
        piece_start = end;
    });
    // The rest is added even when empty: "a," split at commas gives "a" and "", and a subject
    // without a match comes back whole.
    out.emplace_back(subject.substr(piece_start));
    return out;
}

}  // namespace tavro::pcre
