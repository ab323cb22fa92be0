#pragma once
// Asking for huge pages on large buffers that are filled once from start to end.
#include <cstddef>

namespace tavro {

// The whole 2 MB pages inside [data, data + size) are backed by huge pages where the system
// allows it: one page fault per 2 MB instead of one per 4 kB as the buffer is first written.
void prefer_huge_pages(void* data, std::size_t size);

}  // namespace tavro
