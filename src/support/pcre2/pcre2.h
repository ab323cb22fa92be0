#pragma once
// A compiled PCRE2 pattern (8-bit, UTF + UCP), shareable between threads once built.
#include <string>
#include <string_view>
#include <vector>

namespace tavro::pcre {

class Regex {
  public:
    // Throws std::runtime_error with PCRE2's message when the pattern does not compile.
    explicit Regex(std::string_view pattern, unsigned extra_options = 0);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // The pieces between leftmost-first matches; an empty match advances one character.
    std::vector<std::string> split(std::string_view subject) const;

  private:
    void* code_ = nullptr;  // pcre2_code_8
};

}  // namespace tavro::pcre
