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

std::size_t next_char(std::string_view s, std::size_t pos) {
    ++pos;
    while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) ++pos;
    return pos;
}
}  // namespace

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

std::vector<std::string> Regex::split(std::string_view subject) const {
    auto* code = static_cast<pcre2_code*>(code_);
    std::unique_ptr<pcre2_match_data, MatchDataFree> md(
        pcre2_match_data_create_from_pattern(code, nullptr));
    std::vector<std::string> out;
    std::size_t piece_start = 0;
    std::size_t search = 0;
    while (search <= subject.size()) {
        int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                             search, 0, md.get(), nullptr);
        if (rc < 0) break;
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
        std::size_t start = ov[0], end = ov[1];
        if (end == start) {
            if (start >= subject.size()) break;
            search = next_char(subject, start);
            continue;
        }
        out.emplace_back(subject.substr(piece_start, start - piece_start));
        piece_start = end;
        search = end;
    }
    out.emplace_back(subject.substr(piece_start));
    return out;
}

}  // namespace tavro::pcre
