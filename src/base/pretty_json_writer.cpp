/*
 * Builds indented JSON text in one string. Each value, key and opening bracket first passes
 * through place_value, which writes the separator that is due, and the stack of flags gives both
 * the commas and the depth. Calls must nest properly, since the writer does not check their order.
 */
#include "base/pretty_json_writer.h"

#include <charconv>

#include "base/json_writer.h"

namespace tavro {

void PrettyJsonWriter::new_line(size_t depth) {
    out_.push_back('\n');
    out_.append(depth * 2, ' ');
}

void PrettyJsonWriter::place_value() {
    // The key has already placed the comma and the indent, so its value follows on the same line.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // A top-level value gets no separator.
    if (has_element_.empty()) return;
    if (has_element_.back()) out_.push_back(',');
    has_element_.back() = true;
    new_line(has_element_.size());
}

void PrettyJsonWriter::close(char bracket) {
    // Needs an open container. The flag is read before the pop and the indent taken after it, so
    // the bracket lines up with the line that opened it.
    const bool filled = has_element_.back();
    has_element_.pop_back();
    if (filled) new_line(has_element_.size());
    out_.push_back(bracket);
}

PrettyJsonWriter& PrettyJsonWriter::begin_object() {
    place_value();
    out_.push_back('{');
    has_element_.push_back(false);
    return *this;
}

PrettyJsonWriter& PrettyJsonWriter::end_object() {
    close('}');
    return *this;
}

PrettyJsonWriter& PrettyJsonWriter::begin_array() {
    place_value();
    out_.push_back('[');
    has_element_.push_back(false);
    return *this;
}

PrettyJsonWriter& PrettyJsonWriter::end_array() {
    close(']');
    return *this;
}

PrettyJsonWriter& PrettyJsonWriter::key(std::string_view k) {
    place_value();
    JsonWriter::append_string(out_, k);
    out_ += ": ";
    after_key_ = true;
    return *this;
}

PrettyJsonWriter& PrettyJsonWriter::value(std::string_view s) {
    place_value();
    JsonWriter::append_string(out_, s);
    return *this;
}

PrettyJsonWriter& PrettyJsonWriter::value(std::int64_t n) {
    place_value();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out_.append(buf, r.ptr);
    return *this;
}

PrettyJsonWriter& PrettyJsonWriter::value(bool b) {
    place_value();
    out_ += b ? "true" : "false";
    return *this;
}

PrettyJsonWriter& PrettyJsonWriter::null() {
    place_value();
    out_ += "null";
    return *this;
}

}  // namespace tavro
