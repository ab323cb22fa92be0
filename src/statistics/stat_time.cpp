/*
 * Turns seconds or days counted from 1970-01-01 into UTC text with its own calendar arithmetic. A
 * time is first split into a day number and the seconds within that day, both rounded down so that
 * times before 1970 work too, and the day number then becomes a year, month and day. The current
 * time takes the same path as a given one, so both have the same form and limits. Nothing is kept
 * between calls.
 */
#include "statistics/stat_time.h"

#include <chrono>

#include <fmt/format.h>

#include "base/errors.h"

namespace tavro {

namespace {

// The bounds of the date-time type: years -9999 to 9999.
constexpr std::int64_t kMinSeconds = -377705116800;
constexpr std::int64_t kMaxSeconds = 253402300799;
constexpr std::int64_t kYearZeroSeconds = -62167219200;  // 0000-01-01T00:00:00Z

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Days since 1970-01-01 to the proleptic Gregorian date.
CivilDate civil_from_days(std::int64_t z) {
    // Moves day 0 to 0000-03-01, so that a leap day is the last of its year. 1970-01-01 gives z
    // 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10: day 1 of month 1, with the year
    // raised from 1969 to 1970.
    z += 719468;
    // Subtracting 146096 first makes a negative z round down, which keeps doe within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {m <= 2 ? y + 1 : y, m, d};
}

}  // namespace

std::int64_t unix_now_seconds() {
    using namespace std::chrono;
    return floor<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string format_rfc3339_utc(std::int64_t seconds, std::uint32_t nanoseconds) {
    if (seconds < kMinSeconds || seconds > kMaxSeconds) {
        throw CommandError(
            fmt::format("{} must be in the range {}..={}", "timestamp", kMinSeconds, kMaxSeconds));
    }
    // Years -9999 to -1 pass the check above but do not fit the four-digit form.
    if (seconds < kYearZeroSeconds) {
        throw CommandError(
            fmt::format("The {} component cannot be formatted into the requested format.", "year"));
    }
    // For -1 the rest is 86399 on day -1, so 1969-12-31T23:59:59Z; plain division would give day 0
    // and a negative rest.
    const std::int64_t rest = floor_mod(seconds, 86400);
    auto date = civil_from_days(floor_div(seconds, 86400));
    auto text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", date.year, date.month, date.day,
                            rest / 3600, rest / 60 % 60, rest % 60);
    if (nanoseconds != 0) {
        auto fraction = fmt::format("{:09}", nanoseconds);
        // 500000000 leaves 5 and 120000 leaves 00012. The value is not 0, so a digit remains.
        fraction.erase(fraction.find_last_not_of('0') + 1);
        text += '.';
        text += fraction;
    }
    text += 'Z';
    return text;
}

std::optional<std::string> format_day_number(std::int64_t days) {
    // 0000-01-01 and 9999-12-31 as days from 1970-01-01.
    if (days < -719528 || days > 2932896) return std::nullopt;
    auto date = civil_from_days(days);
    return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

std::string now_rfc3339_utc() {
    using namespace std::chrono;
    auto since = system_clock::now().time_since_epoch();
    // Rounding down keeps the remainder within 0 to 999999999 before the epoch too, so the cast
    // below loses nothing.
    auto whole = floor<seconds>(since);
    auto nanos = duration_cast<nanoseconds>(since - whole).count();
    return format_rfc3339_utc(whole.count(), static_cast<std::uint32_t>(nanos));
}

}  // namespace tavro
