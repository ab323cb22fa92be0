#pragma once
// A JSON writer for files that people may read: every member and element on a line of its own,
// indented two spaces per level, line feeds only, no line break after the last character. An
// empty list or object stays on its key's line as "[]" or "{}". Texts take the escapes of
// JsonWriter::append_string (invalid UTF-8 replaced, so writing never fails).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

class PrettyJsonWriter {
  public:
    PrettyJsonWriter& begin_object();
    PrettyJsonWriter& end_object();
    PrettyJsonWriter& begin_array();
    PrettyJsonWriter& end_array();
    PrettyJsonWriter& key(std::string_view k);

    PrettyJsonWriter& value(std::string_view s);
    PrettyJsonWriter& value(const std::string& s) { return value(std::string_view(s)); }
    PrettyJsonWriter& value(const char* s) { return value(std::string_view(s)); }
    PrettyJsonWriter& value(std::int64_t n);
    PrettyJsonWriter& value(bool b);
    PrettyJsonWriter& null();
    template <class T>
    PrettyJsonWriter& value(const std::optional<T>& v) {
        return v ? value(*v) : null();
    }

    template <class T>
    PrettyJsonWriter& field(std::string_view k, const T& v) {
        key(k);
        return value(v);
    }

    void reserve(size_t bytes) { out_.reserve(bytes); }
    std::string str() && { return std::move(out_); }
    const std::string& str() const& { return out_; }

  private:
    // Before a value: the comma and the new line inside a container, nothing after a key.
    void place_value();
    void close(char bracket);
    void new_line(size_t depth);

    std::string out_;
    std::vector<bool> has_element_;  // one per open container
    bool after_key_ = false;
};

}  // namespace tavro
