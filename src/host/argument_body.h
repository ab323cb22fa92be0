#pragma once
// The argument body of a command call as it was received. The text is read once for its form
// (well-formed, nested at most so deep, where each member of the argument object lies) and
// kept as it came; a member's value is only built when a command takes it, so keys that no
// command reads cost nothing beyond their bytes.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/json_decode.h"
#include "host/json_document.h"

namespace tavro {

class ArgumentBody {
  public:
    // `{}`: no arguments.
    ArgumentBody();
    // Bytes that are not JSON: a command that takes an argument refuses them.
    static ArgumentBody raw();
    // The whole text as one JSON value nested at most max_depth deep; a text that is not JSON
    // gives a raw body.
    static std::pair<JsonTextStatus, ArgumentBody> read(std::string text,
                                                        std::size_t max_depth = kMaxJsonDepth);

    bool is_json() const { return text_ != nullptr; }
    bool is_object() const { return object_; }
    // How a value that is not an object reads in a decoding error ("string \"x\"", "sequence").
    std::string describe() const;

    struct Found {
        std::size_t count = 0;     // members with that key
        std::size_t value_at = 0;  // where the first one's value starts
    };
    Found find(std::string_view key) const;
    // The value that starts at `at`, built; DecodeError for one the strict reading refuses.
    Json value_at(std::size_t at) const;
    // The text of the value that starts at `at`, as it came (valid: the whole was read).
    std::string_view text_at(std::size_t at) const;
    // The value that starts at `at` as a body of its own, on the same text.
    ArgumentBody nested(std::size_t at) const;

  private:
    std::string_view view() const { return std::string_view(*text_).substr(base_); }
    // Reads the form of the value at base_; `whole`: nothing may follow it.
    JsonTextStatus index(std::size_t max_depth, bool whole);

    std::shared_ptr<const std::string> text_;
    std::size_t base_ = 0;  // where the value starts in text_
    bool object_ = false;
    // For an object: where each member's key starts, in text order.
    std::vector<std::size_t> keys_;
};

}  // namespace tavro
