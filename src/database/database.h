#pragma once
// library.db: opening, connection settings and the shared, lock-guarded handle.
#include <filesystem>
#include <memory>

#include "base/poison.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

class App;

// The one connection behind one poisonable mutex. Use `db->with([&](sql::Connection& c) {...})`.
using DbState = Poisonable<sql::Connection>;

// Opens (creating when missing) <data folder>/library.db, applies the pragmas, creates the
// schema and runs the migrations. Throws CommandError with the failure's text.
std::shared_ptr<DbState> init_database(const std::filesystem::path& data_dir);

void apply_connection_pragmas(sql::Connection& conn);

// A read-only connection of its own to <data folder>/library.db, for a small read that must
// not wait behind a long one on the shared connection (the journal lets readers run side by
// side). Throws CommandError when it cannot be opened.
sql::Connection open_library_reader(const std::filesystem::path& data_dir);

}  // namespace tavro
