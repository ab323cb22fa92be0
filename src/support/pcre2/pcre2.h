#pragma once
// A compiled PCRE2 pattern (8-bit, UTF + UCP, so \b and the classes know Unicode), shareable
// between threads once built. Subjects are UTF-8; an invalid subject matches nothing.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::pcre {

// One match: group 0 is the whole match. Views point into the subject, which must outlive it.
class Match {
  public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    std::size_t group_count() const { return offsets_.size() / 2; }
    // Whether group i took part in the match.
    bool has(std::size_t i) const { return i < group_count() && offsets_[2 * i] != npos; }
    // The text of group i; empty when the group did not take part.
    std::string_view group(std::size_t i) const;
    std::size_t start(std::size_t i = 0) const { return has(i) ? offsets_[2 * i] : npos; }
    std::size_t end(std::size_t i = 0) const { return has(i) ? offsets_[2 * i + 1] : npos; }

  private:
    friend class Regex;
    std::string_view subject_;
    std::vector<std::size_t> offsets_;  // start and end of each group, npos when unset
};

class Regex {
  public:
    // Throws std::runtime_error with PCRE2's message when the pattern does not compile.
    explicit Regex(std::string_view pattern, unsigned extra_options = 0);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // The leftmost match that starts at or after byte `from`.
    std::optional<Match> search(std::string_view subject, std::size_t from = 0) const;
    bool contains(std::string_view subject) const { return search(subject).has_value(); }
    // Every leftmost-first match, left to right, not overlapping; an empty match advances one
    // character.
    std::vector<Match> find_all(std::string_view subject) const;
    // Calls on_match(start, end) for the same matches as find_all, without building them.
    void visit_matches(
        std::string_view subject,
        const std::function<void(std::size_t start, std::size_t end)>& on_match) const;
    // Whether the pattern matches the whole subject (anchored at both ends).
    bool matches_whole(std::string_view subject) const;

    // The pieces between leftmost-first matches; an empty match advances one character.
    std::vector<std::string> split(std::string_view subject) const;

  private:
    template <class OnMatch>
    void each_match(std::string_view subject, OnMatch on_match) const;
    static Match to_match(std::string_view subject, void* match_data);

    void* code_ = nullptr;  // pcre2_code_8
};

}  // namespace tavro::pcre
