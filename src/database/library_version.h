#pragma once
// A mark of what library.db holds, read on the shared connection: it changes with every row
// written through that connection and every commit of any other. Two equal marks tell that
// nothing was written in between; a mark of another process never equals one of this one.
#include <string>

#include "support/sqlite/sqlite.h"

namespace tavro {

// The caller holds the database lock.
std::string library_version(sql::Connection& conn);

}  // namespace tavro
