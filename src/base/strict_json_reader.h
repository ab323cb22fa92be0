#pragma once
// A pull reader of JSON text (RFC 8259) for files whose readers must refuse what lenient
// parsers let through. Nothing is skipped over silently: a byte-order mark is not white space,
// integers are read exactly as signed 64-bit values (no fraction, no exponent, no -0), and a
// value that the caller does not want is still read to its end and must be well-formed, at any
// depth unless the caller bounds it. Repeated keys are the caller's to refuse: it sees every key
// in turn.
//
// The text is expected to be valid UTF-8 (the caller checks the whole of it first); string
// contents are copied through as they stand, with their escapes undone.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavro {

// The reader's refusal. Its text says what was wrong and where, for logs and tests only.
class JsonRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A value whose containers nest deeper than the caller allows.
class JsonTooDeep : public JsonRefused {
  public:
    using JsonRefused::JsonRefused;
};

class StrictJsonReader {
  public:
    enum class Kind { Object, Array, String, Number, True, False, Null, End };

    explicit StrictJsonReader(std::string_view text) : text_(text) {}
    // Reads from byte `at` of text.
    StrictJsonReader(std::string_view text, std::size_t at) : text_(text), pos_(at) {}

    // The kind of the next value, after white space (space, tab, line feed, carriage return).
    // End at the end of the text; any byte that starts no value is refused.
    Kind peek();

    // Objects: begin_object(), then next_member(key) until it answers false at the closing
    // brace; after each true, the member's value must be read or skipped.
    void begin_object();
    bool next_member(std::string& key);
    // Arrays the same way: next_element() until false at the closing bracket.
    void begin_array();
    bool next_element();

    std::string read_string();
    void read_string_into(std::string& out);
    // An integer from -9223372036854775808 to 9223372036854775807 without fraction or
    // exponent; -0 is refused.
    std::int64_t read_int64();
    // Any JSON number, as its text.
    std::string_view read_number_text();
    bool read_bool();
    void read_null();
    // Reads any one well-formed value and throws it away; nesting costs no stack. Containers
    // nested deeper than max_depth are refused with JsonTooDeep.
    void skip_value(std::size_t max_depth = SIZE_MAX);
    // Only white space may follow.
    void expect_end();

    [[noreturn]] void refuse(std::string_view what) const;

    // The bytes read so far.
    std::size_t position() const { return pos_; }

  private:
    void skip_white_space();
    // The next member's key (skipped when null) and colon; false at the closing brace.
    bool advance_member(std::string* key);
    void expect(char c);
    void read_literal(std::string_view word);
    void skip_number();
    void skip_string();
    unsigned read_hex4();

    std::string_view text_;
    size_t pos_ = 0;
    bool opened_ = false;  // a container was just opened: its first member or element is due
};

}  // namespace tavro
