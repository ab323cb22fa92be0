/*
 * Rewrites a JSON list of records, arriving in pieces of any size, so that keys are sent once and
 * repeated texts and flat lists become numbers. write() runs a state machine that gathers one
 * element at a time, and end_element() makes it a row, or sets it aside in `others_` when it does
 * not fit the first accepted record. Input that is no list, or whose first element is no record,
 * passes through unchanged under "ok". finish() must come last, since it closes the form and sends
 * what is still buffered.
 */
#include "host/record_rows.h"

#include <fmt/format.h>

#include <charconv>

namespace tavro {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Reads one element's compact JSON; every step returns false on text it does not expect.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : s_(text) {}

    bool at_end() const { return i_ == s_.size(); }
    bool take(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // A string with its quotes, as it stands in the text.
    std::optional<std::string_view> string() {
        const std::size_t start = i_;
        if (!take('"')) return std::nullopt;
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '\\') {
                // Steps over the escaped character, so that \" does not end the string.
                ++i_;
            } else if (c == '"') {
                return s_.substr(start, i_ - start);
            }
        }
        return std::nullopt;
    }
    // Any one value, as it stands in the text.
    std::optional<std::string_view> value() {
        const std::size_t start = i_;
        if (i_ >= s_.size()) return std::nullopt;
        const char c = s_[i_];
        if (c == '"') return string();
        if (c == '{' || c == '[') {
            if (!skip_container()) return std::nullopt;
        } else {
            // Numbers and literals are taken up to the next delimiter without checking their
            // spelling.
            while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != ']' && s_[i_] != '}' &&
                   !is_space(s_[i_]))
                ++i_;
            if (i_ == start) return std::nullopt;
        }
        return s_.substr(start, i_ - start);
    }

  private:
    bool skip_container() {
        int depth = 0;
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == '"') {
                // Strings are skipped whole, so brackets inside them do not count towards the
                // depth.
                if (!string()) return false;
                continue;
            }
            ++i_;
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0) return true;
            }
        }
        return false;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

RecordRowsWriter::RecordRowsWriter(std::size_t piece_size, JsonSpill out)
    : piece_size_(piece_size), out_(std::move(out)) {
    // Text is appended before the size is tested, so the spare 4096 bytes let the buffer overshoot
    // without growing.
    buffer_.reserve(piece_size_ + 4096);
}

bool RecordRowsWriter::emit(std::string_view text) {
    buffer_ += text;
    return buffer_.size() < piece_size_ || flush();
}

bool RecordRowsWriter::flush() {
    // A refusal by `out_` is final: nothing is sent after it, but the buffer is still cleared so
    // that it cannot grow.
    if (!failed_ && !buffer_.empty() && !out_(buffer_)) failed_ = true;
    buffer_.clear();
    return !failed_;
}

bool RecordRowsWriter::write(std::string_view piece) {
    std::size_t i = 0;
    while (i < piece.size() && !failed_) {
        switch (stage_) {
            case Stage::Start:
                if (is_space(piece[i])) {
                    ++i;
                } else if (piece[i] == '[') {
                    stage_ = Stage::List;
                    ++i;
                } else {
                    // `i` stays where it is, so the same character is seen again and sent by the
                    // Plain stage.
                    stage_ = Stage::Plain;
                    emit("{\"ok\":");
                }
                break;
            case Stage::Plain:
            case Stage::After:
                emit(piece.substr(i));
                i = piece.size();
                break;
            case Stage::List: {
                const char c = piece[i];
                if (is_space(c) || c == ',') {
                    ++i;
                } else if (c == ']') {
                    stage_ = Stage::After;
                    ++i;
                } else if (index_ == 0 && c != '{') {
                    // A list of anything but records gains nothing.
                    stage_ = Stage::Plain;
                    // The opening bracket was already consumed by the Start stage and has to be
                    // written again.
                    emit("{\"ok\":[");
                } else {
                    // The element's first character is left for the next stage, which must count
                    // its brace in `depth_`.
                    stage_ = Stage::Element;
                    element_.clear();
                    depth_ = 0;
                    in_string_ = escaped_ = false;
                }
                break;
            }
            case Stage::Element: {
                // To the end of the element: a comma or the list's end outside its strings
                // and containers.
                const std::size_t start = i;
                // Depth, string and escape state are members because a piece may end anywhere. If
                // it ends right after a backslash, `escaped_` makes the first character of the
                // next piece a literal one.
                bool ended = false;
                for (; i < piece.size(); ++i) {
                    const char c = piece[i];
                    if (in_string_) {
                        if (escaped_) {
                            escaped_ = false;
                        } else if (c == '\\') {
                            escaped_ = true;
                        } else if (c == '"') {
                            in_string_ = false;
                        }
                    } else if (c == '"') {
                        in_string_ = true;
                    } else if (c == '{' || c == '[') {
                        ++depth_;
                    } else if (c == '}' || c == ']') {
                        // At depth 0 this bracket closes the list itself. It is not consumed, so
                        // the List stage meets it and moves on to After.
                        if (depth_ == 0) {
                            ended = true;
                            break;
                        }
                        --depth_;
                    } else if (c == ',' && depth_ == 0) {
                        ended = true;
                        break;
                    }
                }
                element_.append(piece.substr(start, i - start));
                if (ended) {
                    end_element();
                    stage_ = Stage::List;
                }
                break;
            }
        }
    }
    return !failed_;
}

// Reads the element as a record into `values_` (and its keys, for the first record); false
// when it is no record with the first one's keys.
bool RecordRowsWriter::read_record() {
    // Keys must match the first record's in number and order. Blanks between the record's own
    // tokens also make it fail, since the scanner expects compact text; such an element is still
    // sent, whole, among the others.
    Scanner in(element_);
    values_.clear();
    found_keys_.clear();
    if (!in.take('{')) return false;
    if (!in.take('}')) {
        do {
            auto key = in.string();
            if (!key || !in.take(':')) return false;
            const std::size_t n = values_.size();
            if (keys_ && (n >= keys_->size() || (*keys_)[n] != *key)) return false;
            if (!keys_) found_keys_.push_back(*key);
            auto v = in.value();
            if (!v) return false;
            values_.push_back(*v);
        } while (in.take(','));
        if (!in.take('}')) return false;
    }
    if (!in.at_end()) return false;
    if (keys_ && values_.size() != keys_->size()) return false;
    return true;
}

// The head of the form, once the first record gave the keys and text columns.
void RecordRowsWriter::start_rows() {
    keys_.emplace(found_keys_.begin(), found_keys_.end());
    texts_.resize(values_.size());
    std::string head = "{\"rows\":{\"keys\":[";
    for (std::size_t k = 0; k < keys_->size(); ++k) {
        if (k > 0) head += ',';
        head += (*keys_)[k];
    }
    // The first accepted record fixes the pooled columns: those with a string there go under
    // "texts", those with a list under "lists". A column that starts with null or a number is
    // never pooled, and later strings in it are written out in full.
    for (const char* kind : {"texts", "lists"}) {
        const char opening = kind[0] == 't' ? '"' : '[';
        head += fmt::format("],\"{}\":[", kind);
        bool first = true;
        for (std::size_t k = 0; k < values_.size(); ++k) {
            if (values_[k].front() != opening) continue;
            texts_[k].emplace().lists = opening == '[';
            if (!first) head += ',';
            head += std::to_string(k);
            first = false;
        }
    }
    head += "],\"rows\":[";
    emit(head);
    // Elements refused before the first accepted record had to wait, as the keys must be sent
    // ahead of the rows.
    emit(pending_rows_);
    pending_rows_.clear();
}

namespace {

// Texts of a column that are nearly all distinct (titles, paths) are no longer looked for
// once that shows: the table would only cost memory and time.
constexpr std::size_t kPoolTrial = 4096;

// A list the page may copy: one holding no lists or records.
bool is_flat_list(std::string_view list) {
    bool in_string = false;
    // Starts past the list's own opening bracket, which would otherwise count as a nested one.
    for (std::size_t i = 1; i < list.size(); ++i) {
        const char c = list[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            return false;
        }
    }
    return true;
}

}  // namespace

// Writes a text out the first time and afterwards only its position among those written out in the
// column, counted from 0. The records {"a":"x"} and {"a":"x"} give the rows ["x"] and [0]. A
// number cannot be mistaken for a text, because take_record() lets only strings, or only lists,
// and null into such a column.
void RecordRowsWriter::put_pooled(PooledColumn& column, std::string_view text, std::string& row) {
    if (column.lists && !is_flat_list(text)) {
        // A nested list is not pooled but still takes a position, so later numbers count it too.
        ++column.sent;
        row += text;
        return;
    }
    // Judged once, after 4096 lookups: with 3687 or more distinct entries, over nine tenths, the
    // table is dropped. Texts are then written out in full.
    if (column.pooling && column.looked == kPoolTrial &&
        column.index.size() * 10 > kPoolTrial * 9) {
        column.pooling = false;
        column.index = {};
    }
    if (column.pooling) {
        ++column.looked;
        if (auto at = column.index.find(text); at != column.index.end()) {
            char buf[24];
            auto r = std::to_chars(buf, buf + sizeof buf, at->second);
            row.append(buf, r.ptr);
            return;
        }
        column.index.emplace(text, column.sent);
    }
    ++column.sent;
    row += text;
}

bool RecordRowsWriter::take_record(std::string& row) {
    if (!read_record()) return false;
    if (keys_) {
        // The kinds are checked before any text is pooled. A record refused half way through would
        // leave texts counted in `sent` that no row contains, and later numbers would point to the
        // wrong ones.
        for (std::size_t k = 0; k < values_.size(); ++k) {
            if (!texts_[k] || values_[k] == "null") continue;
            if (values_[k].front() != (texts_[k]->lists ? '[' : '"')) return false;
        }
    } else {
        start_rows();
    }
    row += '[';
    for (std::size_t k = 0; k < values_.size(); ++k) {
        if (k > 0) row += ',';
        if (texts_[k] && values_[k] != "null") {
            put_pooled(*texts_[k], values_[k], row);
        } else {
            row += values_[k];
        }
    }
    row += ']';
    return true;
}

// Trailing blanks are cut first, because read_record() demands that the record reach the end of
// the element.
void RecordRowsWriter::end_element() {
    while (!element_.empty() && is_space(element_.back())) element_.pop_back();
    std::string row = index_ > 0 ? "," : "";
    if (!take_record(row)) {
        if (!others_.empty()) others_ += ',';
        // A refused element is kept with its index, as in [2,{"b":1}], and a 0 holds its place
        // among the rows, so row positions stay equal to list positions.
        others_ += fmt::format("[{},", index_);
        others_ += element_;
        others_ += ']';
        row = index_ > 0 ? ",0" : "0";
    }
    if (keys_) {
        emit(row);
    } else {
        pending_rows_ += row;
    }
    ++index_;
}

bool RecordRowsWriter::finish() {
    if (failed_) return false;
    switch (stage_) {
        case Stage::Start:
        case Stage::List:
        case Stage::Element:
            // The list never closed, so the form cannot be completed, although earlier pieces may
            // already have been sent.
            return false;
        case Stage::Plain:
            emit("}");
            break;
        case Stage::After:
            // No record was accepted, so the head was not sent yet. An empty list ends as
            // {"rows":{"keys":[],"texts":[],"lists":[],"rows":[],"others":[]}}.
            if (!keys_) {
                emit("{\"rows\":{\"keys\":[],\"texts\":[],\"lists\":[],\"rows\":[");
                emit(pending_rows_);
            }
            emit("],\"others\":[");
            emit(others_);
            emit("]}}");
            break;
    }
    return flush();
}

std::string record_rows_body(const Reply& reply) {
    std::string body;
    RecordRowsWriter rows(64 * 1024, [&body](std::string_view piece) {
        body += piece;
        return true;
    });
    JsonWriter w(128 * 1024, [&rows](std::string_view piece) { return rows.write(piece); });
    reply.encoder(w);
    // The writer finishes first: rows.finish() completes the form only once the end of the list
    // has passed through write().
    w.finish();
    rows.finish();
    return body;
}

}  // namespace tavro
