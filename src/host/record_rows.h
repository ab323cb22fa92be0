#pragma once
// A compact form of the large replies for the page: a JSON list of records with the same keys
// goes as the keys once and each record as the list of its values,
// `{"rows":{"keys":[...],"texts":[...],"lists":[...],"rows":[[...],...],"others":[[i,e],...]}}`;
// an element that is no record with those keys takes its place in `others` (0 stands in
// `rows`). A result that is no list, or a list whose first element is no record, goes as
// `{"ok":...}`. The page's host layer asks for it and makes the records again; every other
// caller gets the plain reply.
//
// Texts that repeat (artists, albums, formats) go once: `texts` lists the columns whose value in
// the first record is a string. There a row holds a string, which is also appended to that
// column's table, a number, the index of an earlier text in the table, or null; a record with
// any other value there goes to `others`. So do lists (artist names) in the columns `lists`
// names, those whose value in the first record is a list: a number there stands for a copy of
// an earlier list, which is one holding no lists or records.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json_writer.h"
#include "host/invocation.h"

namespace tavro {

// The request header by which a caller asks for the compact form, and its value.
inline constexpr const char* kAnswerFormHeader = "X-Tavro-Answer";
inline constexpr std::string_view kRecordRowsForm = "rows";

// Takes a result's compact JSON text in pieces (as the reply writer makes it) and hands on the
// whole reply body in the compact form, in pieces of about `piece_size` bytes.
class RecordRowsWriter {
  public:
    RecordRowsWriter(std::size_t piece_size, JsonSpill out);

    // False once a piece could not be handed on.
    bool write(std::string_view piece);
    // After the last piece: hands on the rest; false when the text ended inside its list or a
    // piece could not be handed on.
    bool finish();

  private:
    enum class Stage { Start, Plain, List, Element, After };

    // The texts (or lists) of one such column sent so far, by their JSON text.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    struct PooledColumn {
        std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> index;
        std::size_t sent = 0;    // texts in the page's table
        std::size_t looked = 0;  // texts looked for
        bool pooling = true;
        bool lists = false;
    };

    void end_element();
    bool take_record(std::string& row);
    bool read_record();
    void start_rows();
    void put_pooled(PooledColumn& column, std::string_view text, std::string& row);
    bool emit(std::string_view text);
    bool flush();

    std::size_t piece_size_;
    JsonSpill out_;
    bool failed_ = false;
    Stage stage_ = Stage::Start;
    // The element being read, and where the reader stands in it.
    std::string element_;
    int depth_ = 0;
    bool in_string_ = false;
    bool escaped_ = false;
    std::size_t index_ = 0;
    std::optional<std::vector<std::string>> keys_;    // those of the first record
    std::vector<std::string_view> found_keys_;        // the element's, until then
    std::vector<std::string_view> values_;            // the element's, as they stand in it
    std::vector<std::optional<PooledColumn>> texts_;  // per key: set for a text or list column
    std::string pending_rows_;  // the rows before the first record, until the keys are known
    std::string others_;
    std::string buffer_;
};

// Replies the page may get in the compact form: the streamed results (the large lists).
inline bool has_record_rows_form(const Reply& r) {
    return r.ok && bool(r.encoder);
}

// The whole body of such a reply in the compact form.
std::string record_rows_body(const Reply& reply);

}  // namespace tavro
