/*
 * Registers the operation that answers the page with the version and update base from the
 * configuration.
 */
#include "host/app_operations.h"

#include "host/app.h"

namespace tavro {

void add_app_operations(HostOperations& ops) {
    ops.add("app-version", [](App& a, const Json&, const std::string&) {
        Json j = {{"version", a.config().version}, {"updateApiBase", a.config().update_api_base}};
        return Reply{true, j.dump()};
    });
}

}  // namespace tavro
