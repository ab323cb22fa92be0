/*
 * Reads JSON text with one cursor, pos_, and throws JsonRefused with the cursor's offset at the
 * first fault. peek() classifies the next value by its first byte without consuming it, and the
 * read and begin calls check that kind before they move on. opened_ is set by an opening bracket
 * and tells the next call for a member or element that no comma is due. Using it up or closing the
 * container clears it, so one flag serves any nesting. skip_value() adds a stack of its own, to
 * know which kind of container it is in.
 */
#include "base/strict_json_reader.h"

#include <vector>

#include <fmt/format.h>

namespace tavro {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The first byte carries the length marker and the top bits, each later byte six more: U+00E9
// becomes C3 A9.
void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

void StrictJsonReader::refuse(std::string_view what) const {
    throw JsonRefused(fmt::format("{} at byte {}", what, pos_));
}

void StrictJsonReader::skip_white_space() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
        ++pos_;
    }
}

void StrictJsonReader::expect(char c) {
    if (pos_ >= text_.size() || text_[pos_] != c) refuse(fmt::format("expected '{}'", c));
    ++pos_;
}

// Only the first byte is judged, so a 't' answers True before the word is checked; read_literal()
// does that when the value is read.
StrictJsonReader::Kind StrictJsonReader::peek() {
    skip_white_space();
    if (pos_ >= text_.size()) return Kind::End;
    const char c = text_[pos_];
    switch (c) {
        case '{':
            return Kind::Object;
        case '[':
            return Kind::Array;
        case '"':
            return Kind::String;
        case 't':
            return Kind::True;
        case 'f':
            return Kind::False;
        case 'n':
            return Kind::Null;
        default:
            if (c == '-' || is_digit(c)) return Kind::Number;
    }
    refuse("expected a value");
}

void StrictJsonReader::begin_object() {
    if (peek() != Kind::Object) refuse("expected an object");
    ++pos_;
    opened_ = true;
}

void StrictJsonReader::begin_array() {
    if (peek() != Kind::Array) refuse("expected an array");
    ++pos_;
    opened_ = true;
}

bool StrictJsonReader::next_element() {
    skip_white_space();
    if (pos_ >= text_.size()) refuse("unterminated array");
    const char c = text_[pos_];
    if (c == ']') {
        ++pos_;
        opened_ = false;
        return false;
    }
    if (opened_) {
        opened_ = false;
        return true;
    }
    if (c != ',') refuse("expected ',' or ']'");
    // In [1,] the comma answers true, and the caller's read of the next value then meets ']',
    // which peek() refuses.
    ++pos_;
    return true;
}

bool StrictJsonReader::next_member(std::string& key) {
    return advance_member(&key);
}

bool StrictJsonReader::advance_member(std::string* key) {
    skip_white_space();
    if (pos_ >= text_.size()) refuse("unterminated object");
    const char c = text_[pos_];
    if (c == '}') {
        ++pos_;
        opened_ = false;
        return false;
    }
    if (opened_) {
        opened_ = false;
    } else {
        if (c != ',') refuse("expected ',' or '}'");
        ++pos_;
    }
    // Stray commas fail here too: in {,} the cursor stands on the comma and after a trailing comma
    // on the brace, and neither starts a value.
    if (peek() != Kind::String) refuse("expected a key");
    if (key) {
        read_string_into(*key);
    } else {
        skip_string();
    }
    skip_white_space();
    expect(':');
    return true;
}

unsigned StrictJsonReader::read_hex4() {
    // The cursor is at most the text's size here, since the 'u' before it has just been read, so
    // the subtraction cannot wrap.
    if (text_.size() - pos_ < 4) refuse("short \\u escape");
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = text_[pos_++];
        v <<= 4;
        if (is_digit(c)) {
            v |= static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            v |= static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            v |= static_cast<unsigned>(c - 'A' + 10);
        } else {
            // Steps back so that the offset reported is that of the bad digit itself.
            --pos_;
            refuse("bad \\u escape");
        }
    }
    return v;
}

std::string StrictJsonReader::read_string() {
    std::string out;
    read_string_into(out);
    return out;
}

// Replaces what out held. When a later byte is refused, out is left with the part decoded so far.
void StrictJsonReader::read_string_into(std::string& out) {
    if (peek() != Kind::String) refuse("expected a string");
    ++pos_;
    out.clear();
    for (;;) {
        // Plain bytes are copied as one run, up to the next quote, backslash or control byte.
        const size_t run = pos_;
        while (pos_ < text_.size()) {
            // Unsigned, so that bytes from 0x80 up, the parts of longer UTF-8 sequences, do not
            // compare as negative and count as control characters.
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            ++pos_;
        }
        out.append(text_.data() + run, pos_ - run);
        if (pos_ >= text_.size()) refuse("unterminated string");
        const char c = text_[pos_];
        if (c == '"') {
            ++pos_;
            return;
        }
        if (c != '\\') refuse("control character in a string");
        if (++pos_ >= text_.size()) refuse("unterminated string");
        const char e = text_[pos_++];
        switch (e) {
            case '"':
            case '\\':
            case '/':
                out.push_back(e);
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                unsigned cp = read_hex4();
                if (cp >= 0xDC00 && cp <= 0xDFFF) refuse("lone low surrogate");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    // At the very end of the text substr gives an empty view, so a pair cut short
                    // is refused instead of being read past the end.
                    if (text_.substr(pos_, 2) != "\\u") refuse("lone high surrogate");
                    pos_ += 2;
                    const unsigned low = read_hex4();
                    if (low < 0xDC00 || low > 0xDFFF) refuse("lone high surrogate");
                    // Each half gives ten bits: D83D and DE00 make 0x10000 + (0x3D << 10) + 0x200
                    // = U+1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(out, cp);
                break;
            }
            default:
                --pos_;
                refuse("bad escape");
        }
    }
}

// The cursor must stand on the opening quote, so callers ask peek() first. Escapes and control
// characters are checked as in read_string_into(), but nothing is copied.
void StrictJsonReader::skip_string() {
    ++pos_;  // the opening quote
    for (;;) {
        if (pos_ >= text_.size()) refuse("unterminated string");
        const auto c = static_cast<unsigned char>(text_[pos_++]);
        if (c == '"') return;
        if (c < 0x20) refuse("control character in a string");
        if (c != '\\') continue;
        if (pos_ >= text_.size()) refuse("unterminated string");
        switch (text_[pos_++]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                break;
            case 'u':
                // A value that is thrown away need only be well-formed: any four hex digits.
                read_hex4();
                break;
            default:
                --pos_;
                refuse("bad escape");
        }
    }
}

std::int64_t StrictJsonReader::read_int64() {
    if (peek() != Kind::Number) refuse("expected an integer");
    const bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    if (pos_ >= text_.size() || !is_digit(text_[pos_])) refuse("expected digits");
    // The magnitude, up to 2^63 (the most negative value).
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
    std::uint64_t magnitude = 0;
    if (text_[pos_] == '0') {
        ++pos_;
        if (pos_ < text_.size() && is_digit(text_[pos_])) refuse("leading zero");
    } else {
        while (pos_ < text_.size() && is_digit(text_[pos_])) {
            const auto d = static_cast<std::uint64_t>(text_[pos_] - '0');
            // Tested before multiplying, so the magnitude cannot pass 2^63. With
            // 922337203685477580 held, a further 8 gives that same number on the right and is
            // accepted; a 9 gives one less and is refused.
            if (magnitude > (kLimit - d) / 10) refuse("integer out of range");
            magnitude = magnitude * 10 + d;
            ++pos_;
        }
    }
    if (pos_ < text_.size()) {
        // Refuses 1.0 and 1e3 as well, although their values are whole.
        const char c = text_[pos_];
        if (c == '.' || c == 'e' || c == 'E') refuse("expected an integer, not a fraction");
    }
    if (negative) {
        if (magnitude == 0) refuse("negative zero");
        // 2^63 does not fit a signed 64-bit integer, so the lowest value is returned directly
        // rather than by negating a cast.
        return magnitude == kLimit ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    // The loop lets 2^63 through for the negative case; as a positive value it is one too many.
    if (magnitude == kLimit) refuse("integer out of range");
    return static_cast<std::int64_t>(magnitude);
}

// The view points into the text given to the constructor and is valid only as long as that text
// is.
std::string_view StrictJsonReader::read_number_text() {
    if (peek() != Kind::Number) refuse("expected a number");
    const size_t start = pos_;
    skip_number();
    return text_.substr(start, pos_ - start);
}

void StrictJsonReader::skip_number() {
    if (text_[pos_] == '-') ++pos_;
    auto digits = [&] {
        const size_t start = pos_;
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        if (pos_ == start) refuse("expected digits");
    };
    // A leading zero ends the integer part. In 012 the 1 is left unread, and the next call refuses
    // it, as it is no comma, closing bracket or end of text.
    if (pos_ < text_.size() && text_[pos_] == '0') {
        ++pos_;
    } else {
        digits();
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        digits();
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        digits();
    }
}

void StrictJsonReader::read_literal(std::string_view word) {
    // Only the word's own length is compared; in truex the x is left for the next call to refuse.
    if (text_.substr(pos_, word.size()) != word) refuse("bad literal");
    pos_ += word.size();
}

bool StrictJsonReader::read_bool() {
    switch (peek()) {
        case Kind::True:
            read_literal("true");
            return true;
        case Kind::False:
            read_literal("false");
            return false;
        default:
            refuse("expected true or false");
    }
}

void StrictJsonReader::read_null() {
    if (peek() != Kind::Null) refuse("expected null");
    read_literal("null");
}

// one() takes a scalar whole but only opens a container; the loop then goes on with the innermost
// container until the stack is empty. An object inside an array makes the stack two deep, and each
// closing bracket pops one entry.
void StrictJsonReader::skip_value(std::size_t max_depth) {
    std::vector<bool> in_object;  // the containers this skip has opened, innermost last
    auto open = [&](bool object) {
        // Tested before the push: a max_depth of 1 accepts [1] and refuses [[1]], and 0 refuses
        // every container. The offset lies just past the bracket, which has been consumed by then.
        if (in_object.size() >= max_depth)
            throw JsonTooDeep(fmt::format("nested deeper than {} at byte {}", max_depth, pos_));
        in_object.push_back(object);
    };
    auto one = [&] {
        switch (peek()) {
            case Kind::Object:
                begin_object();
                open(true);
                break;
            case Kind::Array:
                begin_array();
                open(false);
                break;
            case Kind::String:
                skip_string();
                break;
            case Kind::Number:
                skip_number();
                break;
            case Kind::True:
                read_literal("true");
                break;
            case Kind::False:
                read_literal("false");
                break;
            case Kind::Null:
                read_literal("null");
                break;
            case Kind::End:
                refuse("expected a value");
        }
    };
    one();
    while (!in_object.empty()) {
        const bool more = in_object.back() ? advance_member(nullptr) : next_element();
        if (more) {
            one();
        } else {
            in_object.pop_back();
        }
    }
}

void StrictJsonReader::expect_end() {
    skip_white_space();
    if (pos_ != text_.size()) refuse("text after the value");
}

}  // namespace tavro
