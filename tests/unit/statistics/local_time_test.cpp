#include "statistics/local_time.h"

#include <gtest/gtest.h>

#include "stats_db_fixture.h"

namespace tavro {
namespace {

using testing_support::ScopedTimeZone;

class LocalTime : public testing_support::StatsDb {};

// Around daylight-saving changes (whole-hour, half-hour and at odd UTC minutes), the cached
// offsets give what the database's own 'localtime' gives for every second.
TEST_F(LocalTime, DaysAndHoursAgreeWithTheDatabaseAcrossZoneChanges) {
    struct Zone {
        const char* name;
        std::int64_t change;  // a Unix second at which the zone's offset changes
    } zones[] = {
        {"Europe/Berlin", 1711846800},        // 2024-03-31T01:00:00Z
        {"Europe/Berlin", 1729990800},        // 2024-10-27T01:00:00Z
        {"Australia/Lord_Howe", 1712415600},  // 2024-04-06T15:00:00Z, 30 minutes back
        {"America/St_Johns", 1710048600},     // 2024-03-10T05:30:00Z, inside a UTC hour
        {"Asia/Kolkata", 0},
        {"UTC", -86400},
    };
    for (const auto& z : zones) {
        ScopedTimeZone tz(z.name);
        with([&](sql::Connection& c) {
            LocalTimeCache cache(c);
            auto st = c.prepare(
                "SELECT strftime('%Y-%m-%d', ?1, 'unixepoch', 'localtime'), "
                "CAST(strftime('%H', ?1, 'unixepoch', 'localtime') AS INTEGER)");
            for (std::int64_t t = z.change - 7200; t <= z.change + 7200; t += 13) {
                st.reset();
                st.bind(1, t);
                ASSERT_TRUE(st.step());
                ASSERT_EQ(cache.local_date(t), st.text(0)) << z.name << " " << t;
                ASSERT_EQ(cache.local_hour(t), st.int64(1)) << z.name << " " << t;
            }
        });
    }
}

}  // namespace
}  // namespace tavro
