#include "base/json_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tavro {

namespace {

// Bytes that go out as they are: printable ASCII other than the quote and the backslash.
constexpr std::array<bool, 256> kPlainBytes = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c) t[c] = c != '"' && c != '\\';
    return t;
}();

}  // namespace

JsonWriter::JsonWriter(std::size_t piece_size, JsonSpill spill)
    : spill_(std::move(spill)), piece_size_(piece_size) {
    // Room for a piece and the record that ends it, so the buffer seldom grows.
    out_.reserve(piece_size + piece_size / 4);
}

void JsonWriter::spill_now() {
    if (!spill_failed_ && !out_.empty() && !spill_(out_)) spill_failed_ = true;
    out_.clear();
}

bool JsonWriter::finish() {
    if (spill_) spill_now();
    return !spill_failed_;
}

void JsonWriter::comma() {
    if (!pending_value_ && !has_element_.empty() && has_element_.back()) out_ += ',';
    comma_written();
}

void JsonWriter::comma_written() {
    if (pending_value_) {
        pending_value_ = false;
        return;
    }
    if (!has_element_.empty()) has_element_.back() = true;
}

JsonWriter& JsonWriter::begin_object() {
    comma();
    out_.push_back('{');
    has_element_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::end_object() {
    out_.push_back('}');
    has_element_.pop_back();
    spill_if_full();
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    comma();
    out_.push_back('[');
    has_element_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    out_.push_back(']');
    has_element_.pop_back();
    spill_if_full();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view k) {
    // Keys are short names that need no escaping: the comma, the key and the colon go out in
    // one piece (records write one key per field).
    char buf[64];
    if (k.size() + 4 <= sizeof buf && std::all_of(k.begin(), k.end(), [](char c) {
            return kPlainBytes[static_cast<unsigned char>(c)];
        })) {
        std::size_t n = 0;
        if (!pending_value_ && !has_element_.empty() && has_element_.back()) buf[n++] = ',';
        comma_written();
        buf[n++] = '"';
        std::memcpy(buf + n, k.data(), k.size());
        n += k.size();
        buf[n++] = '"';
        buf[n++] = ':';
        out_.append(buf, n);
    } else {
        comma();
        append_string(out_, k);
        out_ += ':';
    }
    pending_value_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view s) {
    comma();
    // Below this a text goes into its piece whole.
    constexpr std::size_t kLongText = 64 * 1024;
    const std::size_t chunk = std::max(piece_size_, kLongText);
    if (!spill_ || s.size() <= chunk) {
        append_string(out_, s);
        spill_if_full();  // a long list of long texts goes out as it is written
        return *this;
    }
    // A text longer than a piece goes out as it is escaped, never whole in the buffer. It is
    // cut where escaping it whole would start a step too: before a byte that continues no
    // sequence, or after three continuation bytes in a row, which no sequence can reach past.
    const auto continues = [&](std::size_t i) {
        return (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
    };
    out_ += '"';
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t cut = std::min(at + chunk, s.size());
        std::size_t end = cut;
        while (end < s.size() && cut - end < 3 && continues(end)) --end;
        if (end < s.size() && continues(end)) end = cut;
        append_escaped(out_, s.substr(at, end - at));
        spill_if_full();
        at = end;
    }
    out_ += '"';
    spill_if_full();
    return *this;
}

JsonWriter& JsonWriter::value(bool b) {
    comma();
    out_ += b ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::value(std::int64_t n) {
    comma();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out_.append(buf, r.ptr);
    return *this;
}

JsonWriter& JsonWriter::value(std::uint64_t n) {
    comma();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out_.append(buf, r.ptr);
    return *this;
}

JsonWriter& JsonWriter::value(double d) {
    comma();
    if (!std::isfinite(d)) {
        out_ += "null";
    } else {
        char buf[40];
        auto r = std::to_chars(buf, buf + sizeof buf, d);
        out_.append(buf, r.ptr);
    }
    return *this;
}

JsonWriter& JsonWriter::value(float f) {
    comma();
    if (!std::isfinite(f)) {
        out_ += "null";
    } else {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, f);
        out_.append(buf, r.ptr);
    }
    return *this;
}

JsonWriter& JsonWriter::null() {
    comma();
    out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
    comma();
    out_.append(json);
    spill_if_full();
    return *this;
}

std::string shortest_float(float f) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    return std::string(buf, r.ptr);
}

std::string shortest_double(double d) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not valid.
size_t utf8_sequence_length(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t n;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000)) return 0;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

namespace {

// Whether none of the 8 bytes needs a look: each is printable ASCII and neither '"' nor '\\'.
bool eight_plain_bytes(const unsigned char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const std::uint64_t control = (x - 0x20 * kOnes) & ~x & kHighs;  // some byte below 0x20
    return ((x & kHighs) | control | has_zero(x ^ ('"' * kOnes)) | has_zero(x ^ ('\\' * kOnes))) ==
           0;
}

}  // namespace

void JsonWriter::append_string(std::string& out, std::string_view s) {
    out.reserve(out.size() + s.size() + 2);
    out += '"';
    append_escaped(out, s);
    out += '"';
}

void JsonWriter::append_escaped(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t run = 0;  // start of the pending run of bytes that need no escaping
    auto flush = [&](size_t upto) {
        if (upto > run) out.append(s.data() + run, upto - run);
    };
    for (size_t i = 0; i < n;) {
        if (i + 8 <= n && eight_plain_bytes(p + i)) {
            i += 8;
            continue;
        }
        if (kPlainBytes[p[i]]) {
            ++i;
            continue;
        }
        unsigned char c = p[i];
        if (c >= 0x80) {
            size_t len = utf8_sequence_length(s, i);
            if (len != 0) {
                i += len;
                continue;
            }
            flush(i);
            out += "\xEF\xBF\xBD";
            run = ++i;
            continue;
        }
        flush(i);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
        }
        run = ++i;
    }
    flush(n);
}

}  // namespace tavro
