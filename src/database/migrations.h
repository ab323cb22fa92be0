#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "support/sqlite/sqlite.h"

namespace tavro {

// Brings a database of an earlier layout up to date, by column detection. Also copies the
// sidebar folders into the library folders and takes every song's added_at from its file
// again, at every start.
void run_migrations(sql::Connection& conn);

// The table's column names in table order; empty for a missing table.
std::vector<std::string> table_columns(sql::Connection& conn, std::string_view table);

}  // namespace tavro
