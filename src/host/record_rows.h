#pragma once
// A compact form of the large replies for the page: a JSON list of records with the same keys
// goes as the keys once and each record as the list of its values,
// `{"rows":{"keys":[...],"rows":[[...],...],"others":[[index,element],...]}}`; an element
// that is no record with those keys takes its place in `others` (0 stands in `rows`). A
// result that is no list, or a list whose first element is no record, goes as `{"ok":...}`. The
// page's host layer asks for it and makes the records again; every other caller gets the plain
// reply.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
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

    void end_element();
    bool take_record(std::string& row);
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
    std::optional<std::vector<std::string>> keys_;  // those of the first record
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
