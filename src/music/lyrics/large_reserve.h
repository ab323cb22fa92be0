#pragma once
// Reserving the large per-line lists of a lyrics payload. Each stage fills a fresh list from
// start to end, and on a large text its first writes, one page fault per 4 kB, cost more than
// the work itself; huge pages take one per 2 MB.
#include <cstddef>
#include <vector>

#include "base/huge_pages.h"

namespace tavro::lyrics {

template <class T>
void reserve_large(std::vector<T>& list, std::size_t count) {
    list.reserve(count);
    prefer_huge_pages(list.data(), list.capacity() * sizeof(T));
}

}  // namespace tavro::lyrics
