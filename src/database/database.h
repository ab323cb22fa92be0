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

}  // namespace tavro
