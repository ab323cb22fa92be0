/*
 * Reads text only after checking the column's storage class, so no number or blob is converted,
 * and refuses malformed UTF-8.
 */
#include "support/sqlite/text_column.h"

#include "base/utf8.h"

namespace tavro::sql {

std::optional<std::string_view> read_text_view(const Statement& st, int col) {
    switch (st.type(col)) {
        case ColumnType::Null:
            return std::nullopt;
        case ColumnType::Text: {
            const unsigned char* p = sqlite3_column_text(st.get(), col);
            // Length follows the text call, so it counts UTF-8 bytes.
            int n = sqlite3_column_bytes(st.get(), col);
            std::string_view v(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
            if (!is_valid_utf8(v)) throw RowError();
            return v;
        }
        default:
            throw RowError();
    }
}

}  // namespace tavro::sql
