#include "database/library_version.h"

#include <fmt/format.h>

#include <random>

namespace tavro {

namespace {

// Tells this process's marks from those of an earlier one, which a page may still hold.
std::uint64_t process_mark() {
    static const std::uint64_t mark = [] {
        std::random_device random;
        return (std::uint64_t(random()) << 32) ^ random();
    }();
    return mark;
}

}  // namespace

std::string library_version(sql::Connection& conn) {
    auto st = conn.prepare("PRAGMA data_version");
    const std::int64_t others = st.next_row() ? st.read_int(0).value_or(0) : 0;
    return fmt::format("{:x}.{}.{}", process_mark(), conn.total_changes(), others);
}

}  // namespace tavro
