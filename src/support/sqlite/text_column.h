#pragma once
// Strict text reads that leave the text where SQLite holds it.
#include <optional>
#include <string_view>

#include "support/sqlite/sqlite.h"

namespace tavro::sql {

// As Statement::read_text, without the copy: the view is valid until the statement steps or
// resets, or the column is read in another form.
std::optional<std::string_view> read_text_view(const Statement& st, int col);

}  // namespace tavro::sql
