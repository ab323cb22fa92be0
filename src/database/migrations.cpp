#include "database/migrations.h"

namespace tavro {

void run_migrations(sql::Connection&) {}

}  // namespace tavro
