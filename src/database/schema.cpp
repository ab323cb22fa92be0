#include "database/schema.h"

namespace tavro {

// The full schema comes with the library store.
void create_schema(sql::Connection&) {}

}  // namespace tavro
