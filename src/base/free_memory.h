#pragma once
// Returning the heap's free memory to the system.

namespace tavro {

// Gives the free pages of every heap arena back to the system. It walks the heaps, so it is
// for after large, short-lived data (a big reply), not for every call.
void release_free_memory();

}  // namespace tavro
