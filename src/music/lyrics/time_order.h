#pragma once
// The time order of lyric lines, shared by every kind of line that has a start, an end and a
// source index.
#include <algorithm>
#include <vector>

namespace tavro::lyrics {

// By start, then source index, then end; lines that tie keep their order. Indices that do not
// compare (NaN) count as equal.
template <class Line>
bool starts_before(const Line& a, const Line& b) {
    if (a.start_ms != b.start_ms) return a.start_ms < b.start_ms;
    if (a.source_index < b.source_index) return true;
    if (b.source_index < a.source_index) return false;
    return a.end_ms < b.end_ms;
}

template <class Line>
void sort_in_time_order(std::vector<Line>& lines) {
    // Most texts come in time order; a stable sort of sorted lines changes nothing.
    if (!std::is_sorted(lines.begin(), lines.end(), starts_before<Line>))
        std::stable_sort(lines.begin(), lines.end(), starts_before<Line>);
}

}  // namespace tavro::lyrics
