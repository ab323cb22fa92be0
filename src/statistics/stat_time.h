#pragma once
// The clock and the time texts of the statistics tables.
#include <cstdint>
#include <optional>
#include <string>

namespace tavro {

// Whole seconds since the Unix epoch, negative before it.
std::int64_t unix_now_seconds();

// RFC 3339 UTC text: YYYY-MM-DDTHH:MM:SS, then "." and the nanoseconds without trailing zeros
// when they are not 0, then "Z". Throws CommandError outside the years 0000 to 9999.
std::string format_rfc3339_utc(std::int64_t seconds, std::uint32_t nanoseconds = 0);

// The current time in that form.
std::string now_rfc3339_utc();

// YYYY-MM-DD of a day counted from 1970-01-01; none outside the years 0000 to 9999.
std::optional<std::string> format_day_number(std::int64_t days);

// Division and remainder that round toward negative infinity.
inline std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}
inline std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
    return a - floor_div(a, b) * b;
}

}  // namespace tavro
