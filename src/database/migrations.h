#pragma once
#include "support/sqlite/sqlite.h"

namespace tavro {

// Brings a database of an earlier layout up to date, by column detection.
void run_migrations(sql::Connection& conn);

}  // namespace tavro
