#pragma once
// A compact JSON writer: keys in the order written, f32 in shortest form, NaN as null,
// invalid UTF-8 replaced so that output never fails.
// It either collects the whole text, or hands it on in pieces as it grows (a large reply goes
// to its connection that way, without ever standing whole in memory).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

// Takes the next piece of text; false when the text can go nowhere (the rest is dropped).
using JsonSpill = std::function<bool(std::string_view piece)>;

class JsonWriter {
  public:
    JsonWriter() { out_.reserve(128); }
    // Hands the text to `spill` in pieces of about `piece_size` bytes; finish() sends the rest.
    JsonWriter(std::size_t piece_size, JsonSpill spill);

    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    JsonWriter& key(std::string_view k);

    JsonWriter& value(std::string_view s);
    JsonWriter& value(const std::string& s) { return value(std::string_view(s)); }
    JsonWriter& value(const char* s) { return value(std::string_view(s)); }
    JsonWriter& value(bool b);
    JsonWriter& value(std::int64_t n);
    JsonWriter& value(std::uint64_t n);
    JsonWriter& value(int n) { return value(static_cast<std::int64_t>(n)); }
    JsonWriter& value(unsigned n) { return value(static_cast<std::uint64_t>(n)); }
    JsonWriter& value(long long n) { return value(static_cast<std::int64_t>(n)); }
    JsonWriter& value(unsigned long long n) { return value(static_cast<std::uint64_t>(n)); }
    JsonWriter& value(double d);
    JsonWriter& value(float f);
    JsonWriter& null();
    // Writes text that is already valid compact JSON.
    JsonWriter& raw(std::string_view json);

    template <class T>
    JsonWriter& value(const std::optional<T>& v) {
        if (v) return value(*v);
        return null();
    }
    template <class T>
    JsonWriter& value(const std::vector<T>& list) {
        begin_array();
        for (const auto& item : list) {
            if (spill_failed_) break;
            value(item);
        }
        return end_array();
    }
    // Records provide `void write_json(JsonWriter&) const`.
    template <class T>
    requires requires(const T& t, JsonWriter& w) { t.write_json(w); }
    JsonWriter& value(const T& record) {
        comma();
        pending_value_ = true;
        record.write_json(*this);
        return *this;
    }

    template <class T>
    JsonWriter& field(std::string_view k, const T& v) {
        key(k);
        return value(v);
    }

    const std::string& str() const& { return out_; }
    std::string str() && { return std::move(out_); }

    // Spilling writers: sends what is left; false when a piece could not be sent.
    bool finish();
    // A piece could not be sent: the rest of the text goes nowhere, so writers may stop.
    bool failed() const { return spill_failed_; }

    static void append_string(std::string& out, std::string_view s);

  private:
    // append_string without the quotes.
    static void append_escaped(std::string& out, std::string_view s);
    void comma();
    void comma_written();  // the flags after a comma, when one was due
    void spill_if_full() {
        if (spill_ && out_.size() >= piece_size_) spill_now();
    }
    void spill_now();

    std::string out_;
    JsonSpill spill_;
    std::size_t piece_size_ = 0;
    bool spill_failed_ = false;
    // One flag per open container: whether it already holds an element.
    std::vector<unsigned char> has_element_;
    bool pending_value_ = false;  // a key (or a record's own opening) was just written
};

template <class T>
std::string to_json_text(const T& v) {
    JsonWriter w;
    w.value(v);
    return std::move(w).str();
}

// Shortest decimal form of a float that reads back as the same float.
std::string shortest_float(float f);
std::string shortest_double(double d);

}  // namespace tavro
