#pragma once
#include "support/sqlite/sqlite.h"

namespace tavro {

// Creates every table and index that is missing.
void create_schema(sql::Connection& conn);

}  // namespace tavro
